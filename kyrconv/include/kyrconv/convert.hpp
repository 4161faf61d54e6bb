// kyrconv's three passes in memory, from a GYM log to the KYR stream it
// writes as out.kyr, with what the log held that the stream does not carry.
// For programs that convert without files (kyr build) and for tests.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kyrconv/chip_clock.hpp"
#include "kyrconv/gym_decode.hpp"

namespace kyrconv {

struct GymConversion {
    std::vector<std::uint8_t> stream;  // STREAM_END included, as out.kyr holds it
    DecodeStop stop = DecodeStop::EndOfData;
    int unknownCode = 0;
    std::int64_t dacWrites = 0;  // port-0 writes to the DAC data register, up to where decoding stopped
};

// The stream kyrconv writes for `gym`; with a clock, at that clock.
GymConversion convertGym(std::span<const std::uint8_t> gym, std::optional<TargetClock> clock = std::nullopt);

}  // namespace kyrconv
