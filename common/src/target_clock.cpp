/*
 * Parses a target clock from decimal text and describes the accepted range.
 */
#include "kyr/target_clock.hpp"

namespace kyr {

std::optional<TargetClock> TargetClock::read(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::int64_t hz = 0;
    for (const char c : text) {
        // Signs, spaces and empty text are refused; the lower bound is left to fromHz.
        if (c < '0' || c > '9') return std::nullopt;
        hz = hz * 10 + (c - '0');
        if (hz > MAX_HZ) return std::nullopt;  // leading zeros are fine, overflow is not
    }
    return fromHz(hz);
}

std::string targetClockRange() {
    return "a whole number of Hz from " + std::to_string(TargetClock::MIN_HZ) + " to " +
           std::to_string(TargetClock::MAX_HZ);
}

}  // namespace kyr
