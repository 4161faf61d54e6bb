// The clock of the two YM2203 chips a song is made for, in Hz.
//
// A TargetClock is made only from a value in its one range, so a clock in
// hand is always one a YM2203 runs at; there is no default clock.  kyrconv
// without one keeps its 17/16 rescale; kyr2vgm without one names its own.
// Every program reads a --clock value through `read`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kyr/sn76489.hpp"

namespace kyr {

class TargetClock {
public:
    // YM2203 parts run at 1 to 4.2 MHz; a little headroom either way for
    // boards that overclock or underclock them.
    static constexpr std::int64_t MIN_HZ = 1'000'000;
    static constexpr std::int64_t MAX_HZ = 8'000'000;

    // The clock of `hz`, or nothing outside MIN_HZ..MAX_HZ.
    static constexpr std::optional<TargetClock> fromHz(std::int64_t hz) {
        if (hz < MIN_HZ || hz > MAX_HZ) return std::nullopt;
        return TargetClock(hz);
    }
    // A clock written as decimal digits only ("4000000"), or nothing.
    static std::optional<TargetClock> read(std::string_view text);
    // The clock at which a YM2203's SSG plays the PSG's periods at the PSG's pitch.
    static constexpr TargetClock genesisPsg() { return TargetClock(GENESIS_PSG_CLOCK); }

    constexpr std::int64_t hz() const { return hz_; }
    constexpr bool operator==(const TargetClock&) const = default;

private:
    constexpr explicit TargetClock(std::int64_t hz) : hz_(hz) {}
    std::int64_t hz_;
};

// "a whole number of Hz from 1000000 to 8000000": what `read` takes, for messages.
std::string targetClockRange();

}  // namespace kyr
