// Module file: what kyrpak delivers.
//
//   offset   size  field
//   0        10    signature "KYRpak1.12"
//   10       12    channel offsets, six 16-bit values, low byte first
//   22       12    reserved, zero
//   34       A     header strings: the stream header's three zero-terminated
//                  strings, or three zero bytes without a header
//   34 + A   ...   channel codes 0..5, back to back, no padding
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kyr/ym_registers.hpp"

namespace kyrpak {

inline constexpr std::string_view MODULE_SIGNATURE = "KYRpak1.12";
using kyr::CHANNEL_COUNT;
inline constexpr int MODULE_FIXED_HEADER = 34;
inline constexpr int MAX_CHANNEL_OFFSET = 0xFFFF;

// The module name for an input name: a last dot followed by at most three
// characters (anywhere in the name, directory part included) is cut off,
// then ".kyc" is appended.
std::string moduleName(std::string_view inputName);

// Offsets of the six channel codes, or nothing when a start does not fit 16
// bits.  `headerStringBytes` is A.
std::optional<std::array<std::uint16_t, CHANNEL_COUNT>> channelOffsets(
    std::int64_t headerStringBytes, std::span<const std::int32_t, CHANNEL_COUNT> channelSizes);

// Everything before the channel codes: signature, offset table, reserved
// words and the header strings (empty `headerStrings` writes three zeros).
std::vector<std::uint8_t> moduleHeader(const std::array<std::uint16_t, CHANNEL_COUNT>& offsets,
                                       std::span<const std::uint8_t> headerStrings);

}  // namespace kyrpak
