// State of the decoding pass: the chip addressed at the write position, the
// register image of both chips, the PSG model and the pure stream written so far.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "kyr/ym_registers.hpp"
#include "kyrconv/chip_clock.hpp"

namespace kyrconv {

inline constexpr int PSG_CHANNELS = 4;  // three tones, then noise
inline constexpr int PSG_NOISE = 3;

// Model of the SN76489 as its writes leave it.  psgTone[3] is the noise
// control (bits 0-1 shift rate, bit 2 feedback); attenuation 0 is loudest.
struct PsgState {
    std::array<std::uint16_t, PSG_CHANNELS> psgTone{};
    std::array<std::uint8_t, PSG_CHANNELS> psgAttenuation{};
    int latchedChannel = 0;
    bool latchedIsVolume = false;
};

struct ConverterState {
    int currentChip = 0;
    // FM entries hold the log's values before rescaling; SSG entries the
    // values written, for skip-when-unchanged.
    kyr::RegisterImage registerImage = kyr::blankRegisterImage();
    PsgState psg;
    std::vector<std::uint8_t> stream;
    // Without a target clock: the 17/16 rescale and the PSG periods as they are.
    std::optional<TargetClock> clock;
};

}  // namespace kyrconv
