// Little-endian fields of VGM and GYM files, read and written with bounds checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kyrformats::detail {

// The 32-bit field at `pos`, or 0 when it does not lie wholly inside `data`.
inline std::uint32_t le32(std::span<const std::uint8_t> data, std::size_t pos) {
    if (pos > data.size() || data.size() - pos < 4) return 0;
    return static_cast<std::uint32_t>(data[pos]) | static_cast<std::uint32_t>(data[pos + 1]) << 8 |
           static_cast<std::uint32_t>(data[pos + 2]) << 16 | static_cast<std::uint32_t>(data[pos + 3]) << 24;
}

inline std::uint16_t le16(std::span<const std::uint8_t> data, std::size_t pos) {
    if (pos > data.size() || data.size() - pos < 2) return 0;
    return static_cast<std::uint16_t>(data[pos] | data[pos + 1] << 8);
}

inline void putLe32(std::vector<std::uint8_t>& out, std::size_t pos, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.at(pos + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void appendLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace kyrformats::detail
