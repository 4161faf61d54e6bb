// State of the decoding pass: the chip addressed at the write position, the
// register image of both chips, the PSG model and the pure stream written so far.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "kyr/sn76489.hpp"
#include "kyr/ym_registers.hpp"
#include "kyrconv/chip_clock.hpp"

namespace kyrconv {

struct ConverterState {
    int currentChip = 0;
    // FM entries hold the log's values before rescaling; SSG entries the
    // values written, for skip-when-unchanged.
    kyr::RegisterImage registerImage = kyr::blankRegisterImage();
    // Every voice starts at attenuation 0, loudest: the SSG levels of the
    // first frame are 15 until the log sets them.
    kyr::PsgRegisters psg;
    std::vector<std::uint8_t> stream;
    // Without a target clock: the 17/16 rescale and the PSG periods as they are.
    std::optional<TargetClock> clock;
};

}  // namespace kyrconv
