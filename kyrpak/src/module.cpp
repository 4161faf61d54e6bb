#include "kyrpak/module.hpp"

#include "kyr/stream_format.hpp"

namespace kyrpak {

std::string moduleName(std::string_view inputName) {
    std::string name(inputName);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && name.size() - dot - 1 <= 3) name.erase(dot);
    return name + ".kyc";
}

std::optional<std::array<std::uint16_t, CHANNEL_COUNT>> channelOffsets(
    std::int64_t headerStringBytes, std::span<const std::int32_t, CHANNEL_COUNT> channelSizes) {
    std::array<std::uint16_t, CHANNEL_COUNT> offsets{};
    std::int64_t offset = MODULE_FIXED_HEADER + headerStringBytes;
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        if (offset > MAX_CHANNEL_OFFSET) return std::nullopt;
        offsets[static_cast<std::size_t>(channel)] = static_cast<std::uint16_t>(offset);
        offset += channelSizes[static_cast<std::size_t>(channel)];
    }
    return offsets;
}

std::vector<std::uint8_t> moduleHeader(const std::array<std::uint16_t, CHANNEL_COUNT>& offsets,
                                       std::span<const std::uint8_t> headerStrings) {
    std::vector<std::uint8_t> header(MODULE_SIGNATURE.begin(), MODULE_SIGNATURE.end());
    for (const std::uint16_t offset : offsets) {
        header.push_back(static_cast<std::uint8_t>(offset & 0xFF));
        header.push_back(static_cast<std::uint8_t>(offset >> 8));
    }
    header.insert(header.end(), 2 * CHANNEL_COUNT, 0);
    if (headerStrings.empty()) {
        header.insert(header.end(), kyr::HEADER_STRING_COUNT, 0);
    } else {
        header.insert(header.end(), headerStrings.begin(), headerStrings.end());
    }
    return header;
}

}  // namespace kyrpak
