#include "kyrpak/module_compiler.hpp"

#include "kyr/stream_format.hpp"
#include "kyrpak/channel_pipeline.hpp"
#include "kyrpak/console.hpp"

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
    out.streamBytes = static_cast<std::int32_t>(items.size());

    // Every channel reads the one stream in memory; the codes stay in memory between the passes.
    class MemoryStore : public ChannelStore {
    public:
        explicit MemoryStore(std::span<const std::uint8_t> items) : items_(items) {}
        std::span<const std::uint8_t> items(int) override { return items_; }

    private:
        std::span<const std::uint8_t> items_;
    } store(items);
    StringConsole console;
    std::array<Bytes, CHANNEL_COUNT> codes = compileChannels(store, options, out.stats, console);
    for (std::size_t c = 0; c < codes.size(); ++c) out.channelSizes[c] = static_cast<std::int32_t>(codes[c].size());
    out.console = std::move(console.out);

    auto module = kyr::assembleModule(stream, codes);
    if (!module) {
        std::int64_t start = static_cast<std::int64_t>(kyr::moduleHeaderSize(kyr::headerStringAreaSize(header)));
        int channel = 0;
        while (start <= kyr::MAX_CHANNEL_OFFSET) start += out.channelSizes[static_cast<std::size_t>(channel++)];
        out.error = CompileError::moduleTooLarge;
        out.overflow = ModuleOverflow{channel, start, start - kyr::MAX_CHANNEL_OFFSET};
        return out;
    }
    out.module = std::move(*module);
    return out;
}

}  // namespace kyrpak
