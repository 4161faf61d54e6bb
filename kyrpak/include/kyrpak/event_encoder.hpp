// Channel event encoder of pass 1: turns the frames of the stream into the
// uncompressed channel code of one FM channel.
//
// Output lags the stream by one frame: a frame's changes are staged and go
// into the op written while the next frame is encoded. Only the channel's
// envelope registers (0x50..0x8F) go out one frame early, unless a loop point
// is pending or taking them would overfill the op.
#pragma once

#include <cstdint>
#include <vector>

#include "kyrpak/frame_reader.hpp"
#include "kyrpak/statistics.hpp"

namespace kyrpak {

inline constexpr std::uint8_t FREQUENCY_LOW_BASE = 0xA0;   // + chan: F-number bits 0-7
inline constexpr std::uint8_t FREQUENCY_HIGH_BASE = 0xA4;  // + chan: block and F-number bits 8-10
inline constexpr std::uint8_t SSG_LAST_REGISTER = 0x0F;
inline constexpr std::uint8_t ENVELOPE_FIRST = 0x50;
inline constexpr std::uint8_t ENVELOPE_LAST = 0x8F;
inline constexpr std::uint8_t TOTAL_LEVEL_FIRST = 0x40;
inline constexpr std::uint8_t TOTAL_LEVEL_LAST = 0x4F;

// A register of the channel's chip that can enter a frame op of channel
// `chan`: its low two bits are `chan`, and it is no SSG register.
constexpr bool isChannelRegister(int reg, int chan) {
    return reg > SSG_LAST_REGISTER && reg < REGISTER_COUNT && (reg & 3) == chan;
}

// The channel registers of `chan`, ascending: every fourth register from 0x10.
inline constexpr int CHANNEL_REGISTER_COUNT = (REGISTER_COUNT - SSG_LAST_REGISTER - 1) / 4;
using ChannelRegisters = std::array<std::uint8_t, CHANNEL_REGISTER_COUNT>;
constexpr ChannelRegisters channelRegisters(int chan) {
    ChannelRegisters regs{};
    for (int i = 0; i < CHANNEL_REGISTER_COUNT; ++i) {
        regs[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(SSG_LAST_REGISTER + 1 + 4 * i + chan);
    }
    return regs;
}

// Whole state of one channel pass.
struct EncoderState {
    // The reset at the start of a pass: a fresh reading with the default
    // loop point at frame 0 pending.
    explicit EncoderState(int channelIndex);

    FrameReaderState frame;
    RegisterFlags regStaged{};   // registers whose values go into the next op
    RegisterImage stagedValue{};
    bool stagedKeyOn = false;
    bool stagedKeyOff = false;
    std::int64_t pendingWaits = 0;  // empty frames not yet written
    std::vector<std::uint8_t> out;  // the channel code written so far
    ChannelRegisters channelRegs;   // the registers this channel's ops may carry
};

// Whether a frame op with these fields is expressible: at most 31 pairs and
// no collision with the loop mark, the end mark or the long reference.
bool frameOpFits(bool keyOff, bool keyOn, int pairs, bool frequency);

// Encodes the frame just read: one op, or one more pending empty frame.
void encodeFrame(EncoderState& state, Statistics& stats);

// Writes one wait op for up to 32 pending frames; call while any are pending.
void flushWaits(EncoderState& state);

}  // namespace kyrpak
