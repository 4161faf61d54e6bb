#include "kyrpak/module_compiler.hpp"

#include "kyr/stream_format.hpp"
#include "kyrpak/best_parse.hpp"
#include "kyrpak/console.hpp"
#include "kyrpak/passes.hpp"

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

    StringConsole console;
    std::array<Bytes, CHANNEL_COUNT> codes;
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        const Bytes events = compileChannelEvents(items, channel, out.stats, console, options.keyRules);
        console.print("file=tempkyr" + std::to_string(channel) + ", IN size=" + std::to_string(items.size()) +
                      ", OUT size=" + std::to_string(events.size()));
        const Bytes slid = slidePass(events, out.stats, console);
        console.print(", " + std::to_string(slid.size()));
        Bytes referenced;
        if (options.best) {
            BestChannelCode chosen = bestChannelCode(slid, out.stats, console);
            console.print(", " + std::to_string(static_cast<std::int32_t>(slid.size()) - chosen.blockEconomy));
            referenced = std::move(chosen.code);
        } else {
            const Bytes repeated = repeatBlockPass(slid, out.stats, console);
            console.print(", " + std::to_string(repeated.size()));
            referenced = backReferencePass(repeated, out.stats, console);
        }
        console.print(", " + std::to_string(referenced.size()) + "\n");
        out.channelSizes[static_cast<std::size_t>(channel)] = static_cast<std::int32_t>(referenced.size());
        codes[static_cast<std::size_t>(channel)] = std::move(referenced);
    }
    console.print(formatStatistics(out.stats));
    out.console = std::move(console.out);

    auto module = kyr::assembleModule(stream, codes);
    if (!module) {
        const std::int64_t headerStringBytes =
            header.hasHeader ? static_cast<std::int64_t>(header.headerBytes) : kyr::HEADER_STRING_COUNT;
        std::int64_t start = static_cast<std::int64_t>(kyr::MODULE_FIXED_HEADER) + headerStringBytes;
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
