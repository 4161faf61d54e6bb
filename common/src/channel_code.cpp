/*
 * Writes and reads the ops of a channel's code. The append functions emit back-pointer ops with
 * big-endian offset fields; decodeOp turns the byte at a position into an Op, reading a
 * back-pointer's count, field and target only when all its bytes are present; scanCode lays the
 * grid of op starts that later target checks rely on.
 */
#include "kyr/channel_code.hpp"

#include "kyr/stream_format.hpp"
#include "kyr/ym_registers.hpp"

namespace kyr {

namespace {

void appendOffsetField(Bytes& out, std::uint16_t field) {
    out.push_back(static_cast<std::uint8_t>(field >> 8));
    out.push_back(static_cast<std::uint8_t>(field & 0xFF));
}

}  // namespace

// The field's high byte is the op byte itself for a short reference, follows the count for a
// repeat block, and follows the op byte for any other op; all of its two bytes must lie inside
// code.
std::uint16_t readOffsetField(std::span<const std::uint8_t> code, std::size_t pos) {
    const std::uint8_t b = code[pos];
    const std::size_t high = b == OP_SHORT_REFERENCE ? pos : b == OP_REPEAT_BLOCK ? pos + 2 : pos + 1;
    return static_cast<std::uint16_t>(code[high] << 8 | code[high + 1]);
}

void appendShortReference(Bytes& out, int distance) {
    out.push_back(OP_SHORT_REFERENCE);
    out.push_back(shortReferenceOperand(distance));
}

void appendLongReference(Bytes& out, int distance) {
    out.push_back(OP_LONG_REFERENCE);
    appendOffsetField(out, offsetField(LONG_REFERENCE_LENGTH, distance));
}

void appendRepeatBlock(Bytes& out, std::uint8_t count, int distance) {
    out.push_back(OP_REPEAT_BLOCK);
    out.push_back(count);
    appendOffsetField(out, offsetField(REPEAT_BLOCK_LENGTH, distance));
}

Op decodeOp(std::span<const std::uint8_t> code, std::size_t pos) {
    Op op;
    const std::uint8_t b = code[pos];
    op.position = pos;
    op.length = opLength(b);
    op.complete = pos + static_cast<std::size_t>(op.length) <= code.size();
    if (b == OP_LOOP_MARK) {
        op.kind = OpKind::loopMark;
    } else if (b == OP_END_MARK) {
        op.kind = OpKind::endMark;
    } else if (b == OP_LONG_REFERENCE) {
        op.kind = OpKind::longReference;
    } else if (b == OP_REPEAT_BLOCK) {
        op.kind = OpKind::repeatBlock;
    } else if (b == OP_SHORT_REFERENCE) {
        op.kind = OpKind::shortReference;
    } else if (b < OP_SLIDE_FIRST) {
        op.kind = OpKind::frame;
        // A key-on frame counts as a key-off too, so keyOff is set when either bit is.
        op.keyOff = (b & (KEY_OFF_BIT | KEY_ON_BIT)) != 0;
        op.keyOn = (b & KEY_ON_BIT) != 0;
        op.frequency = frameOpHasFrequency(b);
        op.pairs = frameOpPairs(b);
    } else if (b < OP_WAIT_MAX) {
        op.kind = OpKind::slide;
        op.step = b - OP_SLIDE_BASE;
    } else {
        op.kind = OpKind::wait;
        // Wait bytes count down: a byte one higher waits one frame fewer.
        op.waitFrames = WAIT_BASE - b;
    }
    // A cut-off op, or one that is no back-pointer, keeps count, offset field and target as Op
    // sets them, so none of its bytes past the end are read.
    if (!op.complete || !op.isBackPointer()) return op;

    if (op.kind == OpKind::repeatBlock) op.count = code[pos + 1];
    op.offsetField = readOffsetField(code, pos);
    op.target = resolveTarget(static_cast<long long>(pos), op.length, op.offsetField);
    return op;
}

std::string_view opName(OpKind kind) {
    switch (kind) {
        case OpKind::frame: return "frame";
        case OpKind::loopMark: return "loop mark";
        case OpKind::endMark: return "end mark";
        case OpKind::longReference: return "long ref";
        case OpKind::slide: return "slide";
        case OpKind::repeatBlock: return "repeat";
        case OpKind::wait: return "wait";
        case OpKind::shortReference: return "short ref";
    }
    return "?";
}

// The key register is excluded by name because 0x28 passes the channel test for chan 0; the
// channel-3 mode pairs are kept. For chan 1: 0x11, 0x31 and 0xA9 pass, 0xA1 and 0xA5 do not.
bool isPairRegister(std::uint8_t reg, int chan) {
    return isRegisterNumber(reg) && isChannelRegister(reg, chan) && reg != KEY_REGISTER &&
           reg != FREQUENCY_LOW_BASE + chan && reg != FREQUENCY_HIGH_BASE + chan;
}

CodeScan scanCode(std::span<const std::uint8_t> code) {
    CodeScan scan;
    scan.opStart.assign(code.size(), false);
    std::size_t pos = 0;
    while (pos < code.size()) {
        scan.opStart[pos] = true;
        const std::uint8_t b = code[pos];
        const auto length = static_cast<std::size_t>(opLength(b));
        // A cut-off op stops the scan at its start: size ends there, the resize drops its start
        // mark, and hasEndMark stays false.
        if (pos + length > code.size()) break;
        pos += length;
        // Only the first end mark counts; it is included in size.
        if (b == OP_END_MARK) {
            scan.hasEndMark = true;
            break;
        }
    }
    scan.size = pos;
    scan.opStart.resize(pos);
    return scan;
}

}  // namespace kyr
