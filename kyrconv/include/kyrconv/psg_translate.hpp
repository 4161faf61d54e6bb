// The SN76489 PSG played on the SSGs: three tones on chip 0's channels A-C,
// noise on chip 1's noise period and channel B level.  PSG writes only update
// the model (kyr::PsgRegisters); each wait writes the changed SSG registers and ends the frame.
#pragma once

#include <cstdint>

#include "kyrconv/converter_state.hpp"

namespace kyrconv {

// Writes the frame's SSG changes (chip 0, then 0xFD and chip 1), FRAME_END,
// and leaves chip 0 current.
void flushPsgFrame(ConverterState& state);

// Writes (reg, value) for `chip` unless the register image already holds value.
void writeSsgRegister(ConverterState& state, int chip, std::uint8_t reg, int value);

// Noise period for the SSG from the noise control's shift rate, capped at 63.
std::uint8_t noisePeriod(const kyr::PsgRegisters& psg);
// The same before the cap: 0, 4, 8, or tone 2's period halved.
int noiseBasePeriod(const kyr::PsgRegisters& psg);

}  // namespace kyrconv
