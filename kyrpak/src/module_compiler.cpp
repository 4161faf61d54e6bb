#include "kyrpak/module_compiler.hpp"

#include "kyr/stream_format.hpp"
#include "kyrpak/console.hpp"
#include "kyrpak/passes.hpp"

namespace kyrpak {

ModuleCompilation compileModule(std::span<const std::uint8_t> stream) {
    ModuleCompilation out;
    const kyr::StreamHeader header = kyr::findStreamHeader(stream);
    if (header.status == kyr::HeaderStatus::TooShort) {
        out.error = CompileError::streamTooShort;
        return out;
    }
    if (header.status == kyr::HeaderStatus::Unterminated) {
        out.error = CompileError::unterminatedHeader;
        return out;
    }
    const auto items = stream.subspan(header.itemsOffset);
    out.streamBytes = static_cast<std::int32_t>(items.size());

    StringConsole console;
    std::array<Bytes, CHANNEL_COUNT> codes;
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        const Bytes events = compileChannelEvents(items, channel, out.stats, console);
        console.print("file=tempkyr" + std::to_string(channel) + ", IN size=" + std::to_string(items.size()) +
                      ", OUT size=" + std::to_string(events.size()));
        const Bytes slid = slidePass(events, out.stats, console);
        console.print(", " + std::to_string(slid.size()));
        const Bytes repeated = repeatBlockPass(slid, out.stats, console);
        console.print(", " + std::to_string(repeated.size()));
        Bytes referenced = backReferencePass(repeated, out.stats, console);
        console.print(", " + std::to_string(referenced.size()) + "\n");
        out.channelSizes[static_cast<std::size_t>(channel)] = static_cast<std::int32_t>(referenced.size());
        codes[static_cast<std::size_t>(channel)] = std::move(referenced);
    }
    console.print(formatStatistics(out.stats));
    out.console = std::move(console.out);

    const std::int64_t headerStringBytes =
        header.hasHeader ? static_cast<std::int64_t>(header.headerBytes) : kyr::HEADER_STRING_COUNT;
    const auto offsets = channelOffsets(headerStringBytes, out.channelSizes);
    if (!offsets) {
        std::int64_t start = MODULE_FIXED_HEADER + headerStringBytes;
        int channel = 0;
        while (start <= MAX_CHANNEL_OFFSET) start += out.channelSizes[static_cast<std::size_t>(channel++)];
        out.error = CompileError::moduleTooLarge;
        out.overflow = ModuleOverflow{channel, start, start - MAX_CHANNEL_OFFSET};
        return out;
    }
    const auto strings = header.hasHeader ? stream.subspan(kyr::STREAM_MAGIC.size(), header.headerBytes)
                                          : std::span<const std::uint8_t>{};
    out.module = moduleHeader(*offsets, strings);
    for (const auto& code : codes) out.module.insert(out.module.end(), code.begin(), code.end());
    return out;
}

}  // namespace kyrpak
