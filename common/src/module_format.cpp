#include "kyr/module_format.hpp"

namespace kyr {

Bytes headerStringArea(std::span<const std::uint8_t> stream, const StreamHeader& header) {
    if (!header.hasHeader) return Bytes(HEADER_STRING_COUNT, 0);
    const auto area = stream.subspan(STREAM_MAGIC.size(), header.headerBytes);
    return {area.begin(), area.end()};
}

std::optional<ChannelOffsets> channelOffsets(std::int64_t headerStringBytes,
                                             std::span<const std::int32_t, CHANNEL_COUNT> channelSizes) {
    ChannelOffsets offsets{};
    std::int64_t offset = static_cast<std::int64_t>(MODULE_FIXED_HEADER) + headerStringBytes;  // moduleHeaderSize
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        if (offset > MAX_CHANNEL_OFFSET) return std::nullopt;
        offsets[static_cast<std::size_t>(channel)] = static_cast<std::uint16_t>(offset);
        offset += channelSizes[static_cast<std::size_t>(channel)];
    }
    return offsets;
}

ChannelOffsets readOffsetTable(std::span<const std::uint8_t> module) {
    ChannelOffsets offsets{};
    for (std::size_t c = 0; c < offsets.size(); ++c) {
        const std::size_t entry = OFFSET_TABLE_POSITION + 2 * c;
        offsets[c] = static_cast<std::uint16_t>(module[entry] | module[entry + 1] << 8);
    }
    return offsets;
}

Bytes moduleHeader(const ChannelOffsets& offsets, std::span<const std::uint8_t> headerStrings) {
    Bytes header(MODULE_SIGNATURE.begin(), MODULE_SIGNATURE.end());
    for (const std::uint16_t offset : offsets) {
        header.push_back(static_cast<std::uint8_t>(offset & 0xFF));
        header.push_back(static_cast<std::uint8_t>(offset >> 8));
    }
    header.insert(header.end(), RESERVED_SIZE, 0);
    if (headerStrings.empty()) {
        header.insert(header.end(), HEADER_STRING_COUNT, 0);
    } else {
        header.insert(header.end(), headerStrings.begin(), headerStrings.end());
    }
    return header;
}

std::optional<Bytes> assembleModule(std::span<const std::uint8_t> stream, std::span<const Bytes, CHANNEL_COUNT> codes) {
    const Bytes area = headerStringArea(stream, findStreamHeader(stream));
    std::array<std::int32_t, CHANNEL_COUNT> sizes{};
    for (std::size_t c = 0; c < sizes.size(); ++c) sizes[c] = static_cast<std::int32_t>(codes[c].size());
    const auto offsets = channelOffsets(static_cast<std::int64_t>(area.size()), sizes);
    if (!offsets) return std::nullopt;
    Bytes module = moduleHeader(*offsets, area);
    for (const Bytes& code : codes) module.insert(module.end(), code.begin(), code.end());
    return module;
}

}  // namespace kyr
