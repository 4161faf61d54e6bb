// Frame reader of pass 1: reads one KYR stream frame at a time into the
// register images of both chips, flags the registers whose value changed and
// records the key events of the channel being compiled.
#pragma once

#include <array>
#include <cstdint>

#include "kyr/key_events.hpp"
#include "kyr/ym_registers.hpp"
#include "kyrpak/block_io.hpp"
#include "kyrpak/console.hpp"
#include "kyrpak/statistics.hpp"

namespace kyrpak {

// State of one reading of the stream for one channel.
struct FrameReaderState {
    // A fresh reading for `channelIndex` (0..5): every register never
    // written, nothing changed, no loop point, the channel not sounding.
    // Throws std::out_of_range for another index.
    explicit FrameReaderState(int channelIndex, kyr::KeyRules keyRules = {});

    kyr::RegisterImage regImage = kyr::blankRegisterImage();  // last values, NEVER_WRITTEN before the first
    kyr::RegisterFlags regChanged{};  // a write gave the register a new value; the encoder clears it
    int chipSelect = 0;          // chip the register writes address; 0 at every frame start
    bool keyOn = false;          // key events of the channel in the current frame
    bool keyOff = false;
    kyr::ChannelKeys keys;       // the key writes of the frame, through the key rules
    bool loopPending = false;       // set by a loop point; cleared by the encoder
    std::int32_t emptyFramesLeft = 0;  // empty frames still owed to an empty-frame run
    int chip = 0;                // channel being compiled: chip and channel within it
    int chan = 0;
    // Number of the frame being read, only printed here; kept wide so that a
    // long run of empty-frame codes cannot overflow it.
    std::int64_t frameNumber = 0;

    int channelIndex() const { return kyr::CHANNELS_PER_CHIP * chip + chan; }
};

// Reads one frame through `reader`. When `reader.eofState()` is 0 afterwards
// the input has ended and this was the last frame; a register write or an
// empty-frame run cut off by the end of the input is dropped.
void readFrame(FrameReaderState& state, BlockReader& reader, Statistics& stats, Console& console);

}  // namespace kyrpak
