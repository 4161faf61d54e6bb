/*
 * Decodes one op of channel code from its first byte and scans a code's ops in file order.
 * decodeOp tests the fixed op values first and the byte ranges after them, and reads the operand
 * fields of back-pointer ops only when the whole op lies inside the code. scanCode steps by op
 * length alone and follows no reference, so it finds where a code ends without replaying it.
 */
#include "kyrplayer/channel_ops.hpp"

#include "kyr/stream_format.hpp"
#include "kyrpak/channel_code.hpp"
#include "kyrpak/event_encoder.hpp"

namespace kyrplayer {

namespace {

using namespace kyrpak;
using namespace kyr;

constexpr std::uint8_t SLIDE_FIRST = 0xC0;
constexpr std::uint8_t PAIR_COUNT_MASK = 0x1F;
constexpr int WAIT_BASE = 256;  // a wait byte b stands for 256 - b frames

std::uint16_t field(std::span<const std::uint8_t> code, std::size_t pos) {
    return static_cast<std::uint16_t>(code[pos] << 8 | code[pos + 1]);
}

}  // namespace

Op decodeOp(std::span<const std::uint8_t> code, std::size_t pos) {
    Op op;
    const std::uint8_t b = code[pos];
    op.position = pos;
    op.length = opLength(b);
    // An op whose length runs past the code is still classified, but it is marked incomplete and
    // its operand fields are never read.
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
    } else if (b < SLIDE_FIRST) {
        op.kind = OpKind::frame;
        // A key-on always implies a key-off, so either key bit sets keyOff while only the key-on
        // bit sets keyOn.
        op.keyOff = (b & (KEY_OFF_BIT | KEY_ON_BIT)) != 0;
        op.keyOn = (b & KEY_ON_BIT) != 0;
        op.frequency = (b & 1) != 0;
        // Bit 0 flags the two-byte frequency field, and bits 1 to 5 give the number of register
        // pairs, from 0 to 31.
        op.pairs = (b >> 1) & PAIR_COUNT_MASK;
    } else if (b < OP_WAIT_MAX) {
        op.kind = OpKind::slide;
        op.step = b - OP_SLIDE_BASE;
    } else {
        op.kind = OpKind::wait;
        // Larger bytes give shorter waits; only the bytes from OP_WAIT_MAX up that no fixed op
        // value claims reach this branch.
        op.waitFrames = WAIT_BASE - b;
    }
    if (!op.complete || !op.isBackPointer()) return op;

    // The short reference's op byte 0xFF is the high byte of its offset field.
    if (op.kind == OpKind::shortReference) {
        op.offsetField = field(code, pos);
    } else if (op.kind == OpKind::longReference) {
        op.offsetField = field(code, pos + 1);
    } else {
        op.count = code[pos + 1];
        op.offsetField = field(code, pos + 2);
    }
    // The target is signed, and a value below zero lies before the start of the code.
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

// Selects the registers that travel as register pairs; the key register and the channel's
// frequency pair are left out because the key field and the frequency field carry them.
bool isPairRegister(std::uint8_t reg, int chan) {
    return kyr::isRegisterNumber(reg) && isChannelRegister(reg, chan) && reg != kyr::KEY_REGISTER &&
           reg != FREQUENCY_LOW_BASE + chan && reg != FREQUENCY_HIGH_BASE + chan;
}

// Marks every op start up to and including the first end mark. A truncated op stops the scan, and
// the resize then drops its start mark, so size and opStart cover whole ops only. Without an end
// mark, hasEndMark stays false and size is where the last whole op ends.
CodeScan scanCode(std::span<const std::uint8_t> code) {
    CodeScan scan;
    scan.opStart.assign(code.size(), false);
    std::size_t pos = 0;
    while (pos < code.size()) {
        scan.opStart[pos] = true;
        const std::uint8_t b = code[pos];
        const auto length = static_cast<std::size_t>(opLength(b));
        if (pos + length > code.size()) break;
        pos += length;
        if (b == OP_END_MARK) {
            scan.hasEndMark = true;
            break;
        }
    }
    scan.size = pos;
    scan.opStart.resize(pos);
    return scan;
}

}  // namespace kyrplayer
