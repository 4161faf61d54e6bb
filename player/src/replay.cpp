/*
 * Turns a channel's or a voice's module code into frames of register writes. ChannelReplay pulls
 * literal ops from a walk that resolves references and repeat blocks, spreads each wait op over
 * several frames, and builds slide frames from the last frequency pair. It keeps the first error
 * it meets, and after an error or the end mark next returns false from then on. VoiceReplay runs a
 * channel-0 replay over a voice code and accepts only frames that carry just the frequency field,
 * which it reads back as the voice's word. replayChannel drives one replay to its end under a
 * frame limit.
 */
#include "kyrplayer/replay.hpp"

#include <stdexcept>

#include "kyr/bytes.hpp"
#include "kyr/channel_code.hpp"
#include "kyr/stream_format.hpp"

namespace kyrplayer {

// Orders the frame for the chip: key-off first, then the registers in op order, then key-on. A
// frame with both events therefore keys the channel off, writes its registers and keys it on
// again.
std::vector<RegisterWrite> chipWrites(const ChannelFrame& frame, int channelIndex) {
    const int chan = kyr::chanOfChannel(channelIndex);
    std::vector<RegisterWrite> writes;
    if (frame.keyOff) writes.push_back({kyr::KEY_REGISTER, kyr::keyValue(kyr::KEY_OFF_MASK, chan)});
    writes.insert(writes.end(), frame.registers.begin(), frame.registers.end());
    if (frame.keyOn) {
        writes.push_back({kyr::KEY_REGISTER, kyr::keyValue(kyr::KEY_ON_MASK, chan)});
    }
    return writes;
}

ChannelReplay::ChannelReplay(std::span<const std::uint8_t> code, int channelIndex) : code_(code), walk_(code) {
    // Throws std::out_of_range, so an index outside the channels never reaches chanOfChannel.
    if (channelIndex < 0 || channelIndex >= kyr::CHANNEL_COUNT) {
        throw std::out_of_range("channel index " + std::to_string(channelIndex) + " outside 0..5");
    }
    chan_ = kyr::chanOfChannel(channelIndex);
    // A fault found while the walk is set up is recorded at once, so the first next() already
    // returns false.
    if (walk_.fault()) failWalk();
}

bool ChannelReplay::fail(std::size_t position, std::string message) {
    // Only the first error is kept; the false return lets callers finish with return fail(...).
    if (!error_) error_ = ReplayError{position, std::move(message)};
    return false;
}

// The walk's fault in the replay's words.
bool ChannelReplay::failWalk() {
    const kyr::WalkFault& fault = *walk_.fault();
    const kyr::Op& op = fault.op;
    const std::string what(kyr::opName(op.kind));
    const std::string target = what + " target " + std::to_string(op.target);
    switch (fault.error) {
        case kyr::ExpandError::truncatedOp:
            return fail(op.position, "op cut off by the end of the file, before any end mark");
        case kyr::ExpandError::noEndMark:
            return fail(op.position, "channel code without end mark");
        case kyr::ExpandError::targetOutOfRange:
            return fail(op.position, target + (op.target < 0 ? " lies before the start of the code"
                                                             : " does not lie before the op"));
        case kyr::ExpandError::targetInsideOp:
            return fail(op.position, target + " lies inside an op");
        case kyr::ExpandError::emptyRepeat:
            return fail(op.position, "repeat block of 0 ops");
        // nestingTooDeep covers three cases, told apart by the kind of the op that faulted.
        case kyr::ExpandError::nestingTooDeep:
            if (op.kind == kyr::OpKind::endMark) {
                return fail(op.position, "end mark replayed through a reference or repeat block");
            }
            if (op.kind == kyr::OpKind::repeatBlock) {
                return fail(op.position, "nesting deeper than the format allows: repeat block inside a repeated run");
            }
            return fail(op.position, "nesting deeper than the format allows: " + what + " to a " +
                                         std::string(kyr::opName(fault.target.kind)) + " at " +
                                         std::to_string(op.target));
        case kyr::ExpandError::none:
        case kyr::ExpandError::outputTooLarge:
            break;
    }
    // none and outputTooLarge fall through to the library's generic message.
    return fail(op.position, std::string(kyr::expandErrorMessage(fault.error)));
}

bool ChannelReplay::emitFrameOp(const kyr::Op& op, ChannelFrame& frame) {
    frame.keyOff = op.keyOff;
    frame.keyOn = op.keyOn;
    // The operands start after the op byte: the frequency field's high byte and then its low byte,
    // followed by each pair's register number and value.
    std::size_t pos = op.position + 1;
    if (op.frequency) {
        freqHigh_ = code_[pos];
        freqLow_ = code_[pos + 1];
        // The pair is kept so that later slide ops can step its low byte.
        hasFrequency_ = true;
        frame.registers.push_back({static_cast<std::uint8_t>(kyr::FREQUENCY_HIGH_BASE + chan_), freqHigh_});
        frame.registers.push_back({static_cast<std::uint8_t>(kyr::FREQUENCY_LOW_BASE + chan_), freqLow_});
        pos += 2;
    }
    for (int i = 0; i < op.pairs; ++i, pos += 2) {
        const std::uint8_t reg = code_[pos];
        // A pair that names the key register, a frequency register or another channel's register
        // fails the whole replay.
        if (!kyr::isPairRegister(reg, chan_)) {
            return fail(op.position, "register " + kyr::hexByte(reg, "$") + " is not a register of this channel");
        }
        frame.registers.push_back({reg, code_[pos + 1]});
    }
    return true;
}

bool ChannelReplay::next(ChannelFrame& frame) {
    // The frame is cleared first, so a false return leaves no stale writes in it.
    frame.loopMarks = 0;
    frame.keyOff = false;
    frame.keyOn = false;
    frame.registers.clear();
    if (error_ || ended_) return false;
    // Frames after a wait's first one carry no writes and report the wait op's position. Example:
    // a wait of 4 frames returns once at the op and three times from here.
    if (waitLeft_ > 0) {
        --waitLeft_;
        frame.position = waitPos_;
        ++frames_;
        return true;
    }
    kyr::Op op;
    for (;;) {
        if (!walk_.next(op)) return walk_.fault() ? failWalk() : false;
        frame.position = op.position;
        switch (op.kind) {
            case kyr::OpKind::endMark:
                ended_ = true;
                // Loop marks after the last frame and before the end mark belong to no frame, so
                // they are kept apart as trailing marks.
                trailingLoopMarks_ = frame.loopMarks;
                return false;
            case kyr::OpKind::loopMark:
                // Loop marks pile up onto the next frame produced, so two marks in a row give
                // loopMarks 2.
                ++frame.loopMarks;
                continue;
            case kyr::OpKind::slide:
                if (!hasFrequency_) return fail(op.position, "slide byte before any frequency");
                // The low byte wraps modulo 256 and the high byte is written again unchanged.
                // Example: low 0xFE plus step 3 gives 0x01.
                freqLow_ = static_cast<std::uint8_t>(freqLow_ + op.step);
                frame.registers.push_back({static_cast<std::uint8_t>(kyr::FREQUENCY_HIGH_BASE + chan_), freqHigh_});
                frame.registers.push_back({static_cast<std::uint8_t>(kyr::FREQUENCY_LOW_BASE + chan_), freqLow_});
                ++frames_;
                return true;
            case kyr::OpKind::wait:
                // This call is the wait's first frame; the remaining waitFrames - 1 frames come
                // from waitLeft_.
                waitLeft_ = op.waitFrames - 1;
                waitPos_ = op.position;
                ++frames_;
                return true;
            case kyr::OpKind::frame:
                if (!emitFrameOp(op, frame)) return false;
                ++frames_;
                return true;
            case kyr::OpKind::shortReference:
            case kyr::OpKind::longReference:
            case kyr::OpKind::repeatBlock:
                continue;  // the walk resolves them and gives only literal ops
        }
    }
}

std::vector<kyr::VoiceWrite> voiceChipWrites(const VoiceFrame& frame, int voice) {
    // A frame without a word gives no writes.
    if (!frame.word) return {};
    return kyr::voiceWrites(voice, *frame.word, frame.slide);
}

// Channel 0's replay reads the word as its frequency pair: high byte, low byte.
VoiceReplay::VoiceReplay(std::span<const std::uint8_t> code) : code_(code), channel_(code, 0) {}

bool VoiceReplay::next(VoiceFrame& frame) {
    frame = VoiceFrame{};
    if (error_ || !channel_.next(frame_)) return false;
    frame.loopMarks = frame_.loopMarks;
    frame.position = frame_.position;
    // Both a frequency field and a slide yield exactly two registers, high first, so this test
    // accepts either one; any other non-empty list means register pairs were present.
    const bool wordOnly = frame_.registers.size() == 2 && frame_.registers[0].reg == kyr::FREQUENCY_HIGH_BASE;
    if (frame_.keyOff || frame_.keyOn || (!frame_.registers.empty() && !wordOnly)) {
        error_ = ReplayError{frame_.position, "a voice's frame op carries only its word: no key field, no register pairs"};
        return false;
    }
    if (wordOnly) {
        frame.word = static_cast<std::uint16_t>(frame_.registers[0].value << 8 | frame_.registers[1].value);
        // The op byte at the frame's position tells a slide from a frame op; wait frames never get
        // here because they carry no registers.
        frame.slide = code_[frame_.position] >= kyr::OP_SLIDE_FIRST;
    }
    return true;
}

ChannelReplayResult replayChannel(std::span<const std::uint8_t> code, int channelIndex, std::int64_t maxFrames) {
    ChannelReplayResult result;
    ChannelReplay replay(code, channelIndex);
    ChannelFrame frame;
    while (replay.next(frame)) {
        // The limit is checked before the frame is stored, so frames holds at most maxFrames.
        // Example: with maxFrames 100, the 101st frame sets the error at its own position.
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
