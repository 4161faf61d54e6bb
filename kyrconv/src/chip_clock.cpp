#include "kyrconv/chip_clock.hpp"

#include <algorithm>

namespace kyrconv {

namespace {

constexpr int MAX_FNUMBER = kyr::FNUMBER_LIMIT - 1;

// numerator / denominator rounded to nearest (both positive, or numerator 0).
std::int64_t roundedQuotient(std::int64_t numerator, std::int64_t denominator) {
    return (2 * numerator + denominator) / (2 * denominator);
}

}  // namespace

ClockedFrequency frequencyForClock(int block, int fnumber, TargetClock clock) {
    // F' = F * GENESIS / (2 * HZ); each block up halves it once more.
    const std::int64_t numerator = static_cast<std::int64_t>(fnumber) * GENESIS_FM_CLOCK;
    std::int64_t denominator = 2 * clock.hz();
    std::int64_t scaled = roundedQuotient(numerator, denominator);
    while (scaled > MAX_FNUMBER && block < kyr::HIGHEST_BLOCK) {
        ++block;
        denominator *= 2;
        scaled = roundedQuotient(numerator, denominator);
    }
    return {block, static_cast<int>(std::min<std::int64_t>(scaled, MAX_FNUMBER))};
}

int ssgPeriodForClock(int psgPeriod, TargetClock clock, int maxPeriod) {
    const std::int64_t scaled = roundedQuotient(static_cast<std::int64_t>(psgPeriod) * clock.hz(), GENESIS_PSG_CLOCK);
    return static_cast<int>(std::min<std::int64_t>(scaled, maxPeriod));
}

}  // namespace kyrconv
