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
//
// The extended module (extension version 1): the SSG voices (kyr/ssg_voice.hpp)
// and channel 3's mode.  The first reserved word (offset 22) holds the offset
// of the extension table, which stands behind channel 5's code; the other
// five stay zero.  A module whose first reserved word is zero has no
// extension, and a player that knows only the six FM channels plays an
// extended one's FM part unchanged: channel codes end at their end marks.
//
//   table +  size  field
//   0        3     mark "KYX"
//   3        1     extension version: 1
//   4        2     channel-3 mode of chip 0 and of chip 1: register 0x27 bits
//                  6-7 (0x40 each operator of channel 2 at its own frequency,
//                  0xA8-0xAE; 0x80 the CSM mode), other bits zero
//   6        12    offsets of voice codes 0..5, 16-bit, low byte first; 0: no
//                  such voice
//   18       ...   the voice codes, back to back in voice order
//
// Every offset, the table's included, is below 65536.  A player of extended
// modules, at start: sets the SSG mixers to kyr::STREAM_SSG_MIXERS (tones on
// chip 0, noise on chip 1's B) and every voice slot's level to 0, and ORs
// each chip's mode into register 0x27 beside the timer bits it keeps there;
// at stop and at the start of a module without voices it sets the six levels
// to 0 (and clears the mode bits).  Each tick it replays every voice code
// beside the channel codes, one frame each; within a tick the writes of one
// voice keep their order (kyr/ssg_voice.hpp), the chips' writes may alternate,
// and an SSG write waits for the chip as an FM write does (192 chip clocks
// after each data write).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kyr/bytes.hpp"
#include "kyr/ssg_voice.hpp"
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

inline constexpr std::size_t EXTENSION_WORD_POSITION = RESERVED_POSITION;
inline constexpr std::string_view EXTENSION_MARK = "KYX";
inline constexpr std::uint8_t EXTENSION_VERSION = 1;
inline constexpr std::size_t EXTENSION_MODES_POSITION = 4;
inline constexpr std::size_t EXTENSION_VOICES_POSITION = 6;
inline constexpr std::size_t EXTENSION_TABLE_SIZE = 18;
static_assert(EXTENSION_VOICES_POSITION == EXTENSION_MARK.size() + 1 + CHIP_COUNT);
static_assert(EXTENSION_TABLE_SIZE == EXTENSION_VOICES_POSITION + 2 * VOICE_SLOTS);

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

// What an extended module adds: a voice code per slot (empty: no such voice)
// and each chip's channel-3 mode.
struct ModuleExtension {
    std::array<Bytes, VOICE_SLOTS> voiceCodes;
    std::array<std::uint8_t, CHIP_COUNT> channel3Modes{};
};

// The extension table at `tablePosition` and the voice codes behind it, or
// nothing when an offset would lie beyond 65535.
std::optional<Bytes> extensionBytes(std::size_t tablePosition, const ModuleExtension& extension);
// The first reserved word of a module header set to the table's offset.
void setExtensionWord(std::span<std::uint8_t> header, std::size_t tablePosition);

// The extended module, or nothing when the table or a code would start
// beyond offset 65535.
std::optional<Bytes> assembleExtendedModule(std::span<const std::uint8_t> stream,
                                            std::span<const Bytes, CHANNEL_COUNT> codes,
                                            const ModuleExtension& extension);

enum class ExtensionError { none, absent, tableOutside, tableInsideHeader, badMark, badVersion, voiceOutside };

// The extension table as a reader finds it.
struct ExtensionTable {
    ExtensionError error = ExtensionError::absent;
    std::size_t position = 0;
    std::array<std::uint8_t, CHIP_COUNT> channel3Modes{};
    std::array<std::uint16_t, VOICE_SLOTS> voiceOffsets{};

    bool present() const { return error == ExtensionError::none; }
};

// `module` must hold the fixed header; `headerEnd` is where the header
// strings end (the table cannot lie before it).
ExtensionTable readExtensionTable(std::span<const std::uint8_t> module, std::size_t headerEnd);
std::string_view extensionErrorMessage(ExtensionError error);

}  // namespace kyr
