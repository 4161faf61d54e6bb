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
// first; a short reference's M is 0xFF00 + d.  A reference's target is a
// literal op of 3 bytes or more; a repeat block replays 1..255 ops.
//
// How a player replays the ops: kyr/channel_walk.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kyr/bytes.hpp"

namespace kyr {

inline constexpr std::uint8_t OP_EMPTY_FRAME = 0x00;
inline constexpr std::uint8_t OP_FREQUENCY_ONLY = 0x01;
inline constexpr std::uint8_t OP_LOOP_MARK = 0x7E;
inline constexpr std::uint8_t OP_END_MARK = 0x7F;
inline constexpr std::uint8_t OP_LONG_REFERENCE = 0xBF;
inline constexpr std::uint8_t OP_SLIDE_FIRST = 0xC0;
inline constexpr std::uint8_t OP_SLIDE_BASE = 0xD0;  // slide byte = 0xD0 + step, step in -16..+15, never 0
inline constexpr std::uint8_t OP_REPEAT_BLOCK = 0xD0;
inline constexpr std::uint8_t OP_WAIT_MAX = 0xE0;    // 32 frames; 0xFE is 2 frames
inline constexpr std::uint8_t OP_SHORT_REFERENCE = 0xFF;

// Frame op byte fields.
inline constexpr std::uint8_t FREQUENCY_BIT = 0x01;
inline constexpr int PAIR_COUNT_SHIFT = 1;
inline constexpr int PAIR_COUNT_MASK = 0x1F;
inline constexpr std::uint8_t KEY_OFF_BIT = 0x40;
inline constexpr std::uint8_t KEY_ON_BIT = 0x80;
inline constexpr int MAX_OP_PAIRS = 31;
inline constexpr int MAX_FRAME_OP_LENGTH = 1 + 2 + 2 * MAX_OP_PAIRS;

inline constexpr int WAIT_BASE = 256;  // a wait byte b stands for 256 - b frames
inline constexpr int MAX_WAIT_FRAMES = WAIT_BASE - OP_WAIT_MAX;

inline constexpr int SLIDE_MIN_STEP = -16;
inline constexpr int SLIDE_MAX_STEP = 15;

inline constexpr int SHORT_REFERENCE_LENGTH = 2;
inline constexpr int LONG_REFERENCE_LENGTH = 3;
inline constexpr int REPEAT_BLOCK_LENGTH = 4;

// Reach of the back-pointing ops, as distances from op start to target start.
inline constexpr int SHORT_REFERENCE_REACH = 254;
inline constexpr int LONG_REFERENCE_REACH = 65533;
inline constexpr int REPEAT_BLOCK_REACH = 65532;

// A reference stands for one op of at least this length: a shorter one is
// no longer than the reference itself.
inline constexpr int MIN_REFERENCED_LENGTH = 3;

// The count byte of a repeat block.
inline constexpr int MIN_REPEAT_COUNT = 1;
inline constexpr int MAX_REPEAT_COUNT = 255;

// Length in bytes (1..65) of the op whose first byte is `b`.
constexpr int opLength(std::uint8_t b) {
    if (b == OP_LOOP_MARK || b == OP_END_MARK) return 1;
    if (b == OP_LONG_REFERENCE) return LONG_REFERENCE_LENGTH;
    if (b == OP_REPEAT_BLOCK) return REPEAT_BLOCK_LENGTH;
    if (b == OP_SHORT_REFERENCE) return SHORT_REFERENCE_LENGTH;
    if (b < OP_SLIDE_FIRST) return 1 + 2 * (b & FREQUENCY_BIT) + (b & (PAIR_COUNT_MASK << PAIR_COUNT_SHIFT));
    return 1;
}

constexpr bool isFrameOp(std::uint8_t b) { return b < OP_LONG_REFERENCE && b != OP_LOOP_MARK && b != OP_END_MARK; }
constexpr bool frameOpHasFrequency(std::uint8_t b) { return (b & FREQUENCY_BIT) != 0; }
constexpr int frameOpPairs(std::uint8_t b) { return (b >> PAIR_COUNT_SHIFT) & PAIR_COUNT_MASK; }

// The key field of a frame op: a key-on always travels with its key-off as
// key field 2 (0x80), a key-off alone is key field 1 (0x40).
constexpr int keyField(bool keyOff, bool keyOn) { return keyOn ? KEY_ON_BIT : keyOff ? KEY_OFF_BIT : 0; }

constexpr int frameOpByte(bool keyOff, bool keyOn, int pairs, bool frequency) {
    return keyField(keyOff, keyOn) + (pairs << PAIR_COUNT_SHIFT) + (frequency ? FREQUENCY_BIT : 0);
}

// Whether a frame op with these fields is expressible: at most 31 pairs and
// no collision with the loop mark, the end mark or the long reference.
constexpr bool frameOpFits(bool keyOff, bool keyOn, int pairs, bool frequency) {
    if (pairs < 0 || pairs > MAX_OP_PAIRS) return false;
    const int op = frameOpByte(keyOff, keyOn, pairs, frequency);
    return op != OP_LOOP_MARK && op != OP_END_MARK && op != OP_LONG_REFERENCE;
}

// The wait op of 2..32 frames.
constexpr std::uint8_t waitOp(int frames) { return static_cast<std::uint8_t>(WAIT_BASE - frames); }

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

// The offset field of the back-pointing op (first byte 0xBF, 0xD0 or 0xFF)
// at `pos`, which must lie whole inside `code`; the short reference's op byte
// is its high byte.
std::uint16_t readOffsetField(std::span<const std::uint8_t> code, std::size_t pos);

// The back-pointing ops as the compression passes write them: op byte, the
// count of a repeat block, then the offset field, high byte first.
void appendShortReference(Bytes& out, int distance);  // distance 1..254
void appendLongReference(Bytes& out, int distance);
void appendRepeatBlock(Bytes& out, std::uint8_t count, int distance);

enum class OpKind { frame, loopMark, endMark, longReference, slide, repeatBlock, wait, shortReference };

// One op decoded: its kind and every field of its first byte and operands.
struct Op {
    OpKind kind = OpKind::frame;
    std::size_t position = 0;  // of its first byte, counted from the start of the channel code
    int length = 1;            // opLength of its first byte
    bool complete = true;      // false when the code ends inside the op
    // Frame op: key field, frequency flag and number of register pairs.
    bool keyOff = false;
    bool keyOn = false;
    bool frequency = false;
    int pairs = 0;
    int step = 0;              // slide byte: low-byte step, -16..-1 or +1..+15
    int waitFrames = 0;        // wait: frames it stands for
    int count = 0;             // repeat block: ops it replays
    std::uint16_t offsetField = 0;
    std::int64_t target = 0;   // back-pointing ops: resolved target position (may lie before 0)

    bool isBackPointer() const {
        return kind == OpKind::shortReference || kind == OpKind::longReference || kind == OpKind::repeatBlock;
    }
};

// Reach of a back-pointing op of kind `kind` (a reference or a repeat block).
constexpr int backPointerReach(OpKind kind) {
    return kind == OpKind::shortReference  ? SHORT_REFERENCE_REACH
           : kind == OpKind::longReference ? LONG_REFERENCE_REACH
                                           : REPEAT_BLOCK_REACH;
}

// Decodes the op at `pos` (which must lie inside `code`); reads nothing
// outside `code`. The operands of an incomplete op are left at zero.
Op decodeOp(std::span<const std::uint8_t> code, std::size_t pos);

// "frame", "loop mark", "long ref", "slide", "repeat", "wait", "short ref".
std::string_view opName(OpKind kind);

// A register a frame op may carry in a pair for channel `chan` (0..2): one of
// the channel's registers, but neither half of its frequency pair nor the key register.
bool isPairRegister(std::uint8_t reg, int chan);

// The op grid of a channel code as a player walks it from position 0 to the
// first end mark.
struct CodeScan {
    std::vector<bool> opStart;  // one entry per byte up to the end of the walk
    bool hasEndMark = false;
    std::size_t size = 0;       // bytes up to and including the end mark, or walked before the code ran out
};

CodeScan scanCode(std::span<const std::uint8_t> code);

}  // namespace kyr
