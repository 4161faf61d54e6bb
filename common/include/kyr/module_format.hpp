// Module file: what kyrpak delivers, the six channel codes of a song behind
// a fixed header and the header strings.
//
//   offset   size  field
//   0        10    signature "KYRpak1.12"
//   10       12    channel offsets, six 16-bit values, low byte first
//   22       12    reserved, zero
//   34       A     header strings: the stream header's three zero-terminated
//                  strings, or three zero bytes without a header
//   34 + A   ...   channel codes 0..5 (kyr/channel_code.hpp), back to back,
//                  no padding
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "kyr/bytes.hpp"
#include "kyr/stream_format.hpp"
#include "kyr/ym_registers.hpp"

namespace kyr {

inline constexpr std::string_view MODULE_SIGNATURE = "KYRpak1.12";
inline constexpr std::size_t OFFSET_TABLE_POSITION = 10;
inline constexpr std::size_t OFFSET_TABLE_SIZE = 2 * CHANNEL_COUNT;
inline constexpr std::size_t RESERVED_POSITION = 22;
inline constexpr std::size_t RESERVED_SIZE = 2 * CHANNEL_COUNT;
inline constexpr std::size_t MODULE_FIXED_HEADER = 34;  // where the header strings start
inline constexpr int MAX_CHANNEL_OFFSET = 0xFFFF;

static_assert(OFFSET_TABLE_POSITION == MODULE_SIGNATURE.size(), "the offset table follows the signature");
static_assert(RESERVED_POSITION == OFFSET_TABLE_POSITION + OFFSET_TABLE_SIZE, "the reserved words follow the offsets");
static_assert(MODULE_FIXED_HEADER == RESERVED_POSITION + RESERVED_SIZE, "the header strings follow the reserved words");

using ChannelOffsets = std::array<std::uint16_t, CHANNEL_COUNT>;

// A, the bytes of the header-string area: the stream header's strings with
// their terminators (`headerBytes`), or three zero bytes without a header.
constexpr std::size_t headerStringAreaSize(bool hasHeader, std::size_t headerBytes) {
    return hasHeader ? headerBytes : static_cast<std::size_t>(HEADER_STRING_COUNT);
}
constexpr std::size_t headerStringAreaSize(const StreamHeader& header) {
    return headerStringAreaSize(header.hasHeader, header.headerBytes);
}

// Everything before the channel codes, 34 + A: where channel 0 starts.
constexpr std::size_t moduleHeaderSize(std::size_t headerStringAreaBytes) {
    return MODULE_FIXED_HEADER + headerStringAreaBytes;
}

// The six offsets of the table, low byte first; `module` must hold the
// fixed header (MODULE_FIXED_HEADER bytes).
ChannelOffsets readOffsetTable(std::span<const std::uint8_t> module);

// The header-string area of the module compiled from `stream`: the three
// strings of its header with their terminators, or three zero bytes without
// a header. `header` must be findStreamHeader's for `stream`.
Bytes headerStringArea(std::span<const std::uint8_t> stream, const StreamHeader& header);

// Offsets of the six channel codes, or nothing when a start does not fit 16
// bits.  `headerStringBytes` is A (headerStringAreaSize).
std::optional<ChannelOffsets> channelOffsets(std::int64_t headerStringBytes,
                                             std::span<const std::int32_t, CHANNEL_COUNT> channelSizes);

// Everything before the channel codes: signature, offset table, reserved
// words and the header strings (empty `headerStrings` writes three zeros).
Bytes moduleHeader(const ChannelOffsets& offsets, std::span<const std::uint8_t> headerStrings);

// The whole module of the stream `stream` and its six final channel codes,
// or nothing when a channel would start beyond offset 65535.
std::optional<Bytes> assembleModule(std::span<const std::uint8_t> stream, std::span<const Bytes, CHANNEL_COUNT> codes);

}  // namespace kyr
