// The one reading of a clock value: decimal digits in the one range.
#include "kyr/target_clock.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct ClockCase {
    const char* text;
    std::optional<std::int64_t> hz;
};

// Only plain decimal digits are read, leading zeros included, and both 1000000 and 8000000 are in
// range; any sign, space, exponent or hex prefix, or a value too large for the type, gives no
// clock.
TEST(TargetClock, ReadsDecimalHzInItsRangeOnly) {
    const ClockCase cases[] = {
        {"1000000", 1'000'000},  {"8000000", 8'000'000},  {"3579545", 3'579'545},
        {"04000000", 4'000'000},  // decimal, never octal
        {"999999", std::nullopt}, {"8000001", std::nullopt}, {"0", std::nullopt},
        {"", std::nullopt},       {"+4000000", std::nullopt}, {"-4000000", std::nullopt},
        {" 4000000", std::nullopt}, {"4000000 ", std::nullopt}, {"4e6", std::nullopt},
        {"0x3D0900", std::nullopt}, {"99999999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto clock = kyr::TargetClock::read(c.text);
        ASSERT_EQ(clock.has_value(), c.hz.has_value()) << '"' << c.text << '"';
        if (clock) {
            EXPECT_EQ(clock->hz(), *c.hz) << c.text;
        }
    }
    // The range text names the same two limits as the reading above.
    EXPECT_EQ(kyr::targetClockRange(), "a whole number of Hz from 1000000 to 8000000");
}

// fromHz refuses a value one outside either end, and the static_assert shows that fromHz and
// genesisPsg work at compile time and agree at GENESIS_PSG_CLOCK.
TEST(TargetClock, IsMadeOnlyInsideItsRange) {
    EXPECT_FALSE(kyr::TargetClock::fromHz(kyr::TargetClock::MIN_HZ - 1));
    EXPECT_FALSE(kyr::TargetClock::fromHz(kyr::TargetClock::MAX_HZ + 1));
    EXPECT_EQ(kyr::TargetClock::fromHz(kyr::TargetClock::MIN_HZ)->hz(), kyr::TargetClock::MIN_HZ);
    EXPECT_EQ(kyr::TargetClock::genesisPsg().hz(), kyr::GENESIS_PSG_CLOCK);
    static_assert(kyr::TargetClock::fromHz(kyr::GENESIS_PSG_CLOCK) == kyr::TargetClock::genesisPsg());
}

}  // namespace
