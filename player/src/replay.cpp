#include "kyrplayer/replay.hpp"

#include <stdexcept>

#include "kyr/bytes.hpp"
#include "kyr/channel_code.hpp"
#include "kyr/stream_format.hpp"

namespace kyrplayer {

std::vector<RegisterWrite> chipWrites(const ChannelFrame& frame, int channelIndex) {
    const auto chan = static_cast<std::uint8_t>(channelIndex % kyr::CHANNELS_PER_CHIP);
    std::vector<RegisterWrite> writes;
    if (frame.keyOff) writes.push_back({kyr::KEY_REGISTER, chan});
    writes.insert(writes.end(), frame.registers.begin(), frame.registers.end());
    if (frame.keyOn) {
        writes.push_back({kyr::KEY_REGISTER, kyr::keyValue(kyr::KEY_ON_MASK, chan)});
    }
    return writes;
}

ChannelReplay::ChannelReplay(std::span<const std::uint8_t> code, int channelIndex)
    : code_(code), scan_(kyr::scanCode(code)) {
    if (channelIndex < 0 || channelIndex >= kyr::CHANNEL_COUNT) {
        throw std::out_of_range("channel index " + std::to_string(channelIndex) + " outside 0..5");
    }
    chan_ = channelIndex % kyr::CHANNELS_PER_CHIP;
    if (!scan_.hasEndMark) {
        if (scan_.size < code.size()) {
            fail(scan_.size, "op cut off by the end of the file, before any end mark");
        } else {
            fail(scan_.size, "channel code without end mark");
        }
    }
}

bool ChannelReplay::fail(std::size_t position, std::string message) {
    if (!error_) error_ = ReplayError{position, std::move(message)};
    return false;
}

bool ChannelReplay::checkTarget(const kyr::Op& op) {
    const std::string what(kyr::opName(op.kind));
    if (op.target < 0) {
        return fail(op.position, what + " target " + std::to_string(op.target) + " lies before the start of the code");
    }
    const auto target = static_cast<std::size_t>(op.target);
    if (target >= op.position) {
        return fail(op.position, what + " target " + std::to_string(target) + " does not lie before the op");
    }
    if (!scan_.opStart[target]) {
        return fail(op.position, what + " target " + std::to_string(target) + " lies inside an op");
    }
    const kyr::Op targetOp = kyr::decodeOp(code_, target);
    if (targetOp.isBackPointer() && op.kind != kyr::OpKind::repeatBlock) {
        return fail(op.position, "nesting deeper than the format allows: " + what + " to a " +
                                     std::string(kyr::opName(targetOp.kind)) + " at " + std::to_string(target));
    }
    return true;
}

bool ChannelReplay::emitFrameOp(const kyr::Op& op, ChannelFrame& frame) {
    frame.keyOff = op.keyOff;
    frame.keyOn = op.keyOn;
    std::size_t pos = op.position + 1;
    if (op.frequency) {
        freqHigh_ = code_[pos];
        freqLow_ = code_[pos + 1];
        hasFrequency_ = true;
        frame.registers.push_back({static_cast<std::uint8_t>(kyr::FREQUENCY_HIGH_BASE + chan_), freqHigh_});
        frame.registers.push_back({static_cast<std::uint8_t>(kyr::FREQUENCY_LOW_BASE + chan_), freqLow_});
        pos += 2;
    }
    for (int i = 0; i < op.pairs; ++i, pos += 2) {
        const std::uint8_t reg = code_[pos];
        if (!kyr::isPairRegister(reg, chan_)) {
            return fail(op.position, "register " + kyr::hexByte(reg, "$") + " is not a register of this channel");
        }
        frame.registers.push_back({reg, code_[pos + 1]});
    }
    return true;
}

bool ChannelReplay::next(ChannelFrame& frame) {
    frame.loopMarks = 0;
    frame.keyOff = false;
    frame.keyOn = false;
    frame.registers.clear();
    if (error_ || ended_) return false;
    if (waitLeft_ > 0) {
        --waitLeft_;
        frame.position = waitPos_;
        ++frames_;
        return true;
    }
    for (;;) {
        while (depth_ > 0 && stack_[depth_].opsLeft == 0) --depth_;
        Level& level = stack_[depth_];
        // The scan guarantees whole ops on the grid up to the end mark, and
        // every target was checked to be an op start before it.
        const kyr::Op op = kyr::decodeOp(code_, level.pos);
        level.pos += static_cast<std::size_t>(op.length);
        if (depth_ > 0) --level.opsLeft;
        frame.position = op.position;
        switch (op.kind) {
            case kyr::OpKind::endMark:
                // Targets lie before their op and the walk stops at the first
                // end mark, so only a broken scan could lead here; kept as a guard.
                if (depth_ > 0) return fail(op.position, "end mark replayed through a reference or repeat block");
                ended_ = true;
                trailingLoopMarks_ = frame.loopMarks;
                return false;
            case kyr::OpKind::loopMark:
                ++frame.loopMarks;
                continue;
            case kyr::OpKind::shortReference:
            case kyr::OpKind::longReference:
                if (!checkTarget(op)) return false;
                stack_[++depth_] = Level{static_cast<std::size_t>(op.target), 1};
                continue;
            case kyr::OpKind::repeatBlock:
                if (depth_ > 0) {
                    return fail(op.position, "nesting deeper than the format allows: repeat block inside a repeated run");
                }
                if (op.count == 0) return fail(op.position, "repeat block of 0 ops");
                if (!checkTarget(op)) return false;
                stack_[++depth_] = Level{static_cast<std::size_t>(op.target), op.count};
                continue;
            case kyr::OpKind::slide:
                if (!hasFrequency_) return fail(op.position, "slide byte before any frequency");
                freqLow_ = static_cast<std::uint8_t>(freqLow_ + op.step);
                frame.registers.push_back({static_cast<std::uint8_t>(kyr::FREQUENCY_HIGH_BASE + chan_), freqHigh_});
                frame.registers.push_back({static_cast<std::uint8_t>(kyr::FREQUENCY_LOW_BASE + chan_), freqLow_});
                ++frames_;
                return true;
            case kyr::OpKind::wait:
                waitLeft_ = op.waitFrames - 1;
                waitPos_ = op.position;
                ++frames_;
                return true;
            case kyr::OpKind::frame:
                if (!emitFrameOp(op, frame)) return false;
                ++frames_;
                return true;
        }
    }
}

ChannelReplayResult replayChannel(std::span<const std::uint8_t> code, int channelIndex, std::int64_t maxFrames) {
    ChannelReplayResult result;
    ChannelReplay replay(code, channelIndex);
    ChannelFrame frame;
    while (replay.next(frame)) {
        if (static_cast<std::int64_t>(result.frames.size()) >= maxFrames) {
            result.error = ReplayError{frame.position, "more than " + std::to_string(maxFrames) + " frames"};
            return result;
        }
        result.frames.push_back(frame);
    }
    result.trailingLoopMarks = replay.trailingLoopMarks();
    result.error = replay.error();
    return result;
}

}  // namespace kyrplayer
