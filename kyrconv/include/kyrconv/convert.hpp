// kyrconv's three passes in memory, from a GYM log to the KYR stream it
// writes as out.kyr, with what the log held that the stream does not carry:
// the one pass sequence of the kyrconv driver, kyr build and the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
    std::size_t stopPosition = 0;  // offset of the command that stopped decoding
    std::int64_t dacWrites = 0;    // port-0 writes to the DAC data register, up to where decoding stopped
};

// What a caller sees while the passes run (the kyrconv driver prints its
// console lines here); each hook is optional.
struct ConversionHooks {
    // Pass 1 has read the GYM log, which the caller may now free.
    std::function<void()> gymRead;
    // After pass 1: the pure stream (STREAM_END included) and why decoding stopped.
    std::function<void(const DecodeResult&)> decoded;
    // After pass 2: the sorted stream.
    std::function<void(std::span<const std::uint8_t>)> sorted;
    // After pass 3, before STREAM_END is appended.
    std::function<void(std::span<const std::uint8_t>)> lastWrites;
};

// The stream kyrconv writes for `gym`; with a clock, at that clock.  Each
// pass's input is freed as soon as the next pass has read it.
GymConversion convertGym(std::span<const std::uint8_t> gym, std::optional<TargetClock> clock = std::nullopt,
                         const ConversionHooks& hooks = {});

}  // namespace kyrconv
