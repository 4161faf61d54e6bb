/*
 * Compiles a whole stream into a module. It checks the stream header, compiles every channel's
 * code from the items behind the header, compiles voice codes on request, and assembles either a
 * plain or an extended module. The extended form is chosen only when some voice code is non-empty
 * or some channel-3 mode has bits under CHANNEL3_MODE_MASK. Sizes, statistics and console text are
 * filled in even when assembly fails. In that case the overflow point is reported instead of a
 * module.
 */
#include "kyrpak/module_compiler.hpp"

#include <algorithm>
#include <vector>

#include "kyr/stream_format.hpp"
#include "kyrpak/channel_pipeline.hpp"
#include "kyrpak/console.hpp"
#include "kyrpak/voice_code.hpp"

namespace kyrpak {

ModuleCompilation compileModule(std::span<const std::uint8_t> stream, const CompileOptions& options) {
    ModuleCompilation out;
    const kyr::StreamHeader header = kyr::findStreamHeader(stream);
    if (header.status == kyr::HeaderStatus::tooShort) {
        out.error = CompileError::streamTooShort;
        return out;
    }
    if (header.status == kyr::HeaderStatus::unterminated) {
        out.error = CompileError::unterminatedHeader;
        return out;
    }
    const auto items = stream.subspan(header.itemsOffset);
    // Counts only the items behind the header.
    out.streamBytes = static_cast<std::int32_t>(items.size());

    // Every channel reads the one stream in memory; the codes stay in memory between the passes.
    class MemoryStore : public ChannelStore {
    public:
        explicit MemoryStore(std::span<const std::uint8_t> items) : items_(items) {}
        // Every channel index gets the same span.
        std::span<const std::uint8_t> items(int) override { return items_; }

    private:
        std::span<const std::uint8_t> items_;
    } store(items);
    StringConsole console;
    std::array<Bytes, CHANNEL_COUNT> codes = compileChannels(store, options, out.stats, console);
    for (std::size_t c = 0; c < codes.size(); ++c) out.channelSizes[c] = static_cast<std::int32_t>(codes[c].size());
    out.console = std::move(console.out);

    kyr::ModuleExtension extension;
    extension.channel3Modes = options.channel3Modes;
    // Without options.ssg the voice codes stay at their defaults, and only the channel-3 modes can
    // make the module extended.
    if (options.ssg) extension.voiceCodes = compileVoices(items, options.best);
    const bool extended = std::any_of(extension.voiceCodes.begin(), extension.voiceCodes.end(),
                                      [](const Bytes& code) { return !code.empty(); }) ||
                          std::any_of(extension.channel3Modes.begin(), extension.channel3Modes.end(),
                                      [](std::uint8_t mode) { return (mode & kyr::CHANNEL3_MODE_MASK) != 0; });
    if (extended) {
        for (std::size_t v = 0; v < extension.voiceCodes.size(); ++v) {
            out.voiceSizes[v] = static_cast<std::int32_t>(extension.voiceCodes[v].size());
            out.extensionBytes += out.voiceSizes[v];
        }
        // The extension table's size is counted only for an extended module.
        out.extensionBytes += static_cast<std::int32_t>(kyr::EXTENSION_TABLE_SIZE);
    }
    auto module = extended ? kyr::assembleExtendedModule(stream, codes, extension) : kyr::assembleModule(stream, codes);
    // An empty result means the module could not be assembled, which is reported as too large.
    if (!module) {
        // The codes in file order: six channels, then the table and the voices.
        std::vector<std::int64_t> sizes(out.channelSizes.begin(), out.channelSizes.end());
        sizes.push_back(static_cast<std::int64_t>(kyr::EXTENSION_TABLE_SIZE));
        for (const std::int32_t size : out.voiceSizes) sizes.push_back(size);
        // Codes are added from the end of the header until the running offset passes
        // MAX_CHANNEL_OFFSET. Example with a header of 100, a limit of 1000 and codes of 600 and
        // 500: 100 becomes 700 with part 1, then 1200 with part 2, giving an overflow of 200.
        std::int64_t start = static_cast<std::int64_t>(kyr::moduleHeaderSize(kyr::headerStringAreaSize(header)));
        std::size_t part = 0;
        while (start <= kyr::MAX_CHANNEL_OFFSET && part < sizes.size()) start += sizes[part++];
        out.error = CompileError::moduleTooLarge;
        out.overflow = ModuleOverflow{static_cast<int>(part), start, start - kyr::MAX_CHANNEL_OFFSET};
        return out;
    }
    out.module = std::move(*module);
    return out;
}

}  // namespace kyrpak
