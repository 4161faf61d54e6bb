// KYR stream: register writes for two YM2203-type chips, cut into 1/60 s frames.
//
//   code byte                       length  item
//   0x00-0x1F, 0x28, 0x30-0xB3      2       register write (register, value) on the selected chip
//   0xFA  LOOP_POINT                1       loop point at this frame
//   0xFB  STREAM_END                1       last byte a writer writes
//   0xFC  CHIP0_SELECT              1       following writes of this frame go to chip 0
//   0xFD  CHIP1_SELECT              1       following writes of this frame go to chip 1
//   0xFE n  EMPTY_FRAMES            2       ends the frame, then n + 2 empty frames
//   0xFF  FRAME_END                 1       ends the frame
//   0x20-0x27, 0x29-0x2F, 0xB4-0xF9 -       invalid
//
// Every frame starts on chip 0.  An optional header precedes the items:
// the magic "KYRD" and three zero-terminated strings (title, author, comment).
// The registers and the key register's fields: kyr/ym_registers.hpp.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "kyr/ym_registers.hpp"

namespace kyr {

inline constexpr std::uint8_t FRAME_END = 0xFF;
inline constexpr std::uint8_t EMPTY_FRAMES = 0xFE;
inline constexpr std::uint8_t CHIP1_SELECT = 0xFD;
inline constexpr std::uint8_t CHIP0_SELECT = 0xFC;
inline constexpr std::uint8_t STREAM_END = 0xFB;
inline constexpr std::uint8_t LOOP_POINT = 0xFA;

// 0xFE n: the empty frames behind the frame it ends are n + EMPTY_FRAMES_EXTRA.
inline constexpr int EMPTY_FRAMES_EXTRA = 2;

// One frame is one tick of the player: 1/60 s, as one GYM wait.
inline constexpr int FRAMES_PER_SECOND = 60;

// The SSG part of a stream: the PSG's three tones on chip 0's voices A-C, its
// noise on chip 1 (noise period, level of voice B).  The stream never writes
// the mixer; whoever plays it sets the mixers once to these values (a set
// bit mutes: tones in bits 0-2, noise in bits 3-5).
inline constexpr int SSG_NOISE_VOICE = 1;  // B, on chip 1
inline constexpr std::uint8_t PSG_NOISE_LEVEL = SSG_LEVEL_A + SSG_NOISE_VOICE;
inline constexpr std::array<std::uint8_t, CHIP_COUNT> STREAM_SSG_MIXERS = {
    0x38,                                                           // chip 0: tones A, B, C; no noise
    static_cast<std::uint8_t>(0x3F & ~(0x08 << SSG_NOISE_VOICE)),  // chip 1: noise on B only; no tones
};
static_assert(PSG_NOISE_LEVEL == SSG_LEVEL_B && STREAM_SSG_MIXERS[1] == 0x2F);

inline constexpr std::array<std::uint8_t, 4> STREAM_MAGIC = {'K', 'Y', 'R', 'D'};
inline constexpr int HEADER_STRING_COUNT = 3;

// The bytes that are followed by a value byte: 0x00-0x1F, 0x28, 0x30-0xB3.
constexpr bool isRegisterNumber(std::uint8_t code) {
    return code <= 0x1F || code == KEY_REGISTER || (code >= FIRST_CHANNEL_REGISTER && code <= LAST_CHANNEL_REGISTER);
}

// The invalid code bytes, in the three ranges the compiler reports separately.
constexpr bool isInvalidCode(std::uint8_t code) {
    return (code >= 0x20 && code <= 0x27) || (code >= 0x29 && code <= 0x2F) ||
           (code >= 0xB4 && code <= 0xF9);
}

// Length in bytes of the item whose code byte is `code`: a register write and
// an empty-frame run take a second byte; every other code, an invalid one
// included, is one byte.
constexpr std::size_t itemLength(std::uint8_t code) {
    return isRegisterNumber(code) || code == EMPTY_FRAMES ? 2 : 1;
}

// Position of the item behind the one at `pos` (inside `items`); an item cut
// off by the end of `items` ends there.
constexpr std::size_t nextItem(std::span<const std::uint8_t> items, std::size_t pos) {
    return std::min(items.size(), pos + itemLength(items[pos]));
}

// One register write of a stream, on chip 0 or chip 1; the key register
// included.
struct ChipWrite {
    std::uint8_t chip = 0;
    std::uint8_t reg = 0;
    std::uint8_t value = 0;
};

enum class HeaderStatus {
    noHeader,     // first four bytes are not "KYRD": items start at offset 0
    complete,     // magic and three terminated strings
    tooShort,     // fewer than four bytes: the magic cannot be checked
    unterminated  // "KYRD" but the strings run to the end of the file
};

struct StreamHeader {
    HeaderStatus status = HeaderStatus::noHeader;
    bool hasHeader = false;
    // Bytes of the three strings, each with its terminator; 0 without header.
    std::size_t headerBytes = 0;
    // Offset of the first item: 0, or 4 + headerBytes.
    std::size_t itemsOffset = 0;
};

// Header detection: never reads outside `file`.
StreamHeader findStreamHeader(std::span<const std::uint8_t> file);

}  // namespace kyr
