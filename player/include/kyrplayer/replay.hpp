// Replay of one channel code, frame by frame, as a player on the target
// machine does it. The literal ops come from the format library's walk
// (kyr/channel_walk.hpp), which resolves references and repeat blocks and
// stops at malformed code; each literal op then gives:
//
//   frame op        one frame: its key field, frequency pair and register pairs
//   slide byte      one frame: the last frequency pair replayed, low byte + step
//                   (no carry), "last" in replay order, references included
//   wait            256 - b frames in which nothing changes
//   loop mark       no frame; noted on the frame that follows it
//   end mark        the end of the channel
//
// Besides the walk's faults (an op cut off by the end of the file, no end
// mark, a target before the code, not before its op or inside an op, nesting
// deeper than the compiler writes, a repeat block of 0 ops), a slide before
// any frequency and a register that is not one of the channel's end the
// replay with an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kyr/channel_code.hpp"
#include "kyr/channel_walk.hpp"
#include "kyr/ssg_voice.hpp"

namespace kyrplayer {

struct RegisterWrite {
    std::uint8_t reg = 0;
    std::uint8_t value = 0;
};

struct ChannelFrame {
    int loopMarks = 0;  // loop marks replayed between the previous frame and this one
    bool keyOff = false;
    bool keyOn = false;  // a key-on always comes with a key-off
    // The frequency pair (high byte register first) and the register pairs, in code order.
    std::vector<RegisterWrite> registers;
    std::size_t position = 0;  // code position of the literal op that made the frame
};

// The writes a player sends to the channel's chip for a frame: the key-off,
// the registers, then the key-on, both through the key register with the
// channel in bits 0-1 (operator mask 0x0 for off, 0xF for on).
std::vector<RegisterWrite> chipWrites(const ChannelFrame& frame, int channelIndex);

struct ReplayError {
    std::size_t position = 0;  // code position of the op at fault
    std::string message;
};

class ChannelReplay {
public:
    // `code` holds the channel code from its first byte on (it may run on
    // into further data); `channelIndex` is 0..5.
    ChannelReplay(std::span<const std::uint8_t> code, int channelIndex);

    // The next frame, or false at the end mark or at an error.
    bool next(ChannelFrame& frame);

    bool ended() const { return ended_; }
    const std::optional<ReplayError>& error() const { return error_; }
    std::int64_t framesReplayed() const { return frames_; }
    // Loop marks between the last frame and the end mark.
    int trailingLoopMarks() const { return trailingLoopMarks_; }

private:
    bool fail(std::size_t position, std::string message);
    bool failWalk();
    bool emitFrameOp(const kyr::Op& op, ChannelFrame& frame);

    std::span<const std::uint8_t> code_;
    int chan_ = 0;
    kyr::ChannelWalk walk_;
    int waitLeft_ = 0;
    std::size_t waitPos_ = 0;
    bool hasFrequency_ = false;
    std::uint8_t freqHigh_ = 0;
    std::uint8_t freqLow_ = 0;
    bool ended_ = false;
    std::optional<ReplayError> error_;
    std::int64_t frames_ = 0;
    int trailingLoopMarks_ = 0;
};

// A voice code (kyr/ssg_voice.hpp) frame by frame: the channel replay with
// the voice's rules on top (no key field, no register pairs).
struct VoiceFrame {
    int loopMarks = 0;
    std::optional<std::uint16_t> word;  // set by a frame op 0x01 or a slide byte
    bool slide = false;                 // the word came from a slide byte
    std::size_t position = 0;
};

// The writes a player sends to the voice's chip for a frame.
std::vector<kyr::VoiceWrite> voiceChipWrites(const VoiceFrame& frame, int voice);

class VoiceReplay {
public:
    explicit VoiceReplay(std::span<const std::uint8_t> code);
    bool next(VoiceFrame& frame);
    bool ended() const { return channel_.ended(); }
    const std::optional<ReplayError>& error() const { return error_ ? error_ : channel_.error(); }
    std::int64_t framesReplayed() const { return channel_.framesReplayed(); }
    int trailingLoopMarks() const { return channel_.trailingLoopMarks(); }

private:
    std::span<const std::uint8_t> code_;
    ChannelReplay channel_;
    ChannelFrame frame_;
    std::optional<ReplayError> error_;
};

// Every frame of a channel code, up to `maxFrames` (an error then says so).
struct ChannelReplayResult {
    std::vector<ChannelFrame> frames;
    int trailingLoopMarks = 0;
    std::optional<ReplayError> error;
};
ChannelReplayResult replayChannel(std::span<const std::uint8_t> code, int channelIndex,
                                  std::int64_t maxFrames = 1 << 22);

}  // namespace kyrplayer
