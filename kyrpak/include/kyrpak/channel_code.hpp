// Channel code: the byte code of one FM channel in a module.  The first byte
// of an op alone decides its kind and length.
//
//   first byte             op               length        frames
//   0x00-0x7D, 0x80-0xBE   frame op         1 + 2F + 2N   1
//   0x7E                   loop mark        1             0
//   0x7F                   end mark         1             0
//   0xBF Mh Ml             long reference   3             those of its target
//   0xC0-0xCF, 0xD1-0xDF   slide byte       1             1 (low byte += b - 0xD0)
//   0xD0 n Mh Ml           repeat block     4             those of its n ops
//   0xE0-0xFE              wait             1             256 - b
//   0xFF d                 short reference  2             those of its target
//
// Frame op byte = 64K + 2N + F: K key field (0 none, 1 key-off, 2 key-off and
// key-on), N register pairs (0..31), F frequency pair (high byte first) follows.
// Back-pointers resolve to (position after the op) + M - 65536, M high byte
// first; a short reference's M is 0xFF00 + d.
#pragma once

#include <cstdint>

namespace kyrpak {

inline constexpr std::uint8_t OP_EMPTY_FRAME = 0x00;
inline constexpr std::uint8_t OP_FREQUENCY_ONLY = 0x01;
inline constexpr std::uint8_t OP_LOOP_MARK = 0x7E;
inline constexpr std::uint8_t OP_END_MARK = 0x7F;
inline constexpr std::uint8_t OP_LONG_REFERENCE = 0xBF;
inline constexpr std::uint8_t OP_SLIDE_BASE = 0xD0;  // slide byte = 0xD0 + step, step in -16..+15, never 0
inline constexpr std::uint8_t OP_REPEAT_BLOCK = 0xD0;
inline constexpr std::uint8_t OP_WAIT_MAX = 0xE0;    // 32 frames; 0xFE is 2 frames
inline constexpr std::uint8_t OP_SHORT_REFERENCE = 0xFF;

inline constexpr std::uint8_t KEY_OFF_BIT = 0x40;
inline constexpr std::uint8_t KEY_ON_BIT = 0x80;
inline constexpr int MAX_OP_PAIRS = 31;
inline constexpr int MAX_WAIT_FRAMES = 32;

inline constexpr int SLIDE_MIN_STEP = -16;
inline constexpr int SLIDE_MAX_STEP = 15;

inline constexpr int SHORT_REFERENCE_LENGTH = 2;
inline constexpr int LONG_REFERENCE_LENGTH = 3;
inline constexpr int REPEAT_BLOCK_LENGTH = 4;

// Reach of the back-pointing ops, as distances from op start to target start.
inline constexpr int SHORT_REFERENCE_REACH = 254;
inline constexpr int LONG_REFERENCE_REACH = 65533;
inline constexpr int REPEAT_BLOCK_REACH = 65532;

// Length in bytes (1..65) of the op whose first byte is `b`.
constexpr int opLength(std::uint8_t b) {
    if (b == OP_LOOP_MARK || b == OP_END_MARK) return 1;
    if (b == OP_LONG_REFERENCE) return LONG_REFERENCE_LENGTH;
    if (b == OP_REPEAT_BLOCK) return REPEAT_BLOCK_LENGTH;
    if (b == OP_SHORT_REFERENCE) return SHORT_REFERENCE_LENGTH;
    if (b < 0xC0) return 1 + 2 * (b & 1) + (b & 0x3E);
    return 1;
}

// Offset field M for a back-pointing op of `opLen` bytes reaching `distance` back.
constexpr std::uint16_t offsetField(int opLen, int distance) {
    return static_cast<std::uint16_t>((65536 - opLen - distance) & 0xFFFF);
}

// Target position of a back-pointing op of `opLen` bytes at `opPos` with field M.
constexpr long long resolveTarget(long long opPos, int opLen, std::uint16_t field) {
    return opPos + opLen + field - 65536;
}

// Short reference operand d for a distance of 1..254.
constexpr std::uint8_t shortReferenceOperand(int distance) {
    return static_cast<std::uint8_t>((SHORT_REFERENCE_REACH - distance) & 0xFF);
}

}  // namespace kyrpak
