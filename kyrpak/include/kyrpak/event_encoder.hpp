// Channel event encoder of pass 1: turns the frames of the stream into the
// uncompressed channel code of one FM channel.
//
// Which module frame gets a stream frame's events is the compiler's frame
// timing, written down in docs/DESIGN.md ("Frame timing of the compiler").
#pragma once

#include <cstdint>
#include <vector>

#include "kyr/channel_code.hpp"
#include "kyrpak/frame_reader.hpp"
#include "kyrpak/statistics.hpp"

namespace kyrpak {

// Whole state of one channel pass.
struct EncoderState {
    // The reset at the start of a pass: a fresh reading with the default
    // loop point at frame 0 pending.
    explicit EncoderState(int channelIndex, kyr::KeyRules keyRules = {});

    FrameReaderState frame;
    kyr::RegisterFlags regStaged{};   // registers whose values go into the next op
    kyr::RegisterImage stagedValue{};
    bool stagedKeyOn = false;
    bool stagedKeyOff = false;
    std::int64_t pendingWaits = 0;  // empty frames not yet written
    std::vector<std::uint8_t> out;  // the channel code written so far
    kyr::ChannelRegisters channelRegs;  // the registers this channel's ops may carry
};

// Encodes the frame just read: one op, or one more pending empty frame.
void encodeFrame(EncoderState& state, Statistics& stats);

// Writes one wait op for up to 32 pending frames; call while any are pending.
void flushWaits(EncoderState& state);

}  // namespace kyrpak
