// Decoding pass: GYM commands to the pure KYR stream.  Log channels 1-3 go to
// chip 0 and 4-6 to chip 1, every FM frequency is rescaled by 17/16, and each
// wait flushes the PSG model onto the SSGs and closes the frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kyr/gym_format.hpp"
#include "kyrconv/converter_state.hpp"

namespace kyrconv {

enum class DecodeStop {
    EndOfData,    // every command was decoded
    UnknownCode,  // a command byte 0x04-0xFF; unknownCode says which
    CutShort      // the file ends inside a command's operands
};

struct DecodeResult {
    std::vector<std::uint8_t> stream;  // the pure stream, STREAM_END included
    DecodeStop stop = DecodeStop::EndOfData;
    int unknownCode = 0;
    std::size_t stopPosition = 0;  // offset of the command that stopped decoding
    std::size_t dacWrites = 0;     // DAC sample writes decoded: the target chips have no DAC, so dropped
};

// Decodes from `start` (kyr::gymCommandStart for the converter's frames) until the end of `gym`, an unknown command or a
// command cut short, then writes STREAM_END.  Never reads outside `gym`.
DecodeResult decodeGym(std::span<const std::uint8_t> gym, std::size_t start, ConverterState& state);
DecodeResult decodeGym(std::span<const std::uint8_t> gym, std::size_t start,
                       std::optional<TargetClock> clock = std::nullopt);

struct FrequencyPair {
    std::uint8_t high = 0;
    std::uint8_t low = 0;
};

// The 17/16 frequency rescale.  An F-number that overflows moves one block
// up at half its value; at block 7 it stays at the highest pitch, 2047.
FrequencyPair rescaleFrequency(std::uint8_t high, std::uint8_t low);

// The rescale for a YM2203 at `clock`: the nearest pitch the chip holds
// (see chip_clock.hpp).
FrequencyPair rescaleFrequency(std::uint8_t high, std::uint8_t low, TargetClock clock);

// One FM register write into the pure stream: high frequency bytes wait in
// the image for their low byte, which writes both, rescaled.
void writeFmRegister(ConverterState& state, int chip, std::uint8_t reg, std::uint8_t value);

}  // namespace kyrconv
