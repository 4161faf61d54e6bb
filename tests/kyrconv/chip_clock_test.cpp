#include <gtest/gtest.h>

#include <cmath>

#include "kyrconv/chip_clock.hpp"
#include "kyrconv/gym_decode.hpp"
#include "kyrconv/psg_translate.hpp"
#include "kyrconv_fixtures.hpp"
#include "test_support.hpp"

using kyrconv::TargetClock;
using kyrtest::bytes;
using kyrtest::hex;

namespace {

// Note frequencies from the chips' formulas, in Hz.
double ym2612Note(int block, int fnumber) {
    return fnumber * std::ldexp(1.0, block - 1) * static_cast<double>(kyrconv::GENESIS_FM_CLOCK) / (144.0 * 1048576.0);
}
double ym2203Note(int block, int fnumber, std::int64_t clock) {
    return fnumber * std::ldexp(1.0, block - 1) * static_cast<double>(clock) / (72.0 * 1048576.0);
}

class ClockPitchTest : public testing::TestWithParam<std::int64_t> {};

// Every block and F-number of the log: the target F-number is the ideal one
// at its block to within half a step, so within 2 cents from F-number 512 on.
TEST_P(ClockPitchTest, EveryNoteComesOutAtTheNearestPitch) {
    const std::int64_t hz = GetParam();
    for (int block = 0; block < 8; ++block) {
        for (int fnumber = 0; fnumber < 2048; ++fnumber) {
            const auto out = kyrconv::frequencyForClock(block, fnumber, *TargetClock::fromHz(hz));
            ASSERT_GE(out.block, block);
            ASSERT_LE(out.block, 7);
            ASSERT_LE(out.fnumber, 2047);
            const double wanted = ym2612Note(block, fnumber);
            const double ideal = wanted / ym2203Note(out.block, 1, hz);
            if (out.block == 7 && ideal > 2047.5) {
                EXPECT_EQ(out.fnumber, 2047) << "block " << block << " F " << fnumber;
                continue;
            }
            ASSERT_LE(std::abs(out.fnumber - ideal), 0.5 + 1e-9) << "block " << block << " F " << fnumber;
            // The block moves up only when the F-number would not fit.
            if (out.block > block) {
                ASSERT_GT(std::lround(ideal * 2), 2047);
            }
            if (out.fnumber >= 512) {
                const double cents = 1200.0 * std::log2(ym2203Note(out.block, out.fnumber, hz) / wanted);
                ASSERT_LE(std::abs(cents), 2.0) << "block " << block << " F " << fnumber;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Clocks, ClockPitchTest, testing::Values(3'579'545, 3'993'600, 4'000'000),
                         [](const auto& info) { return std::to_string(info.param); });

TEST(ClockPitch, SilenceStaysSilent) {
    const auto out = kyrconv::frequencyForClock(3, 0, TargetClock::genesisPsg());
    EXPECT_EQ(out.block, 3);
    EXPECT_EQ(out.fnumber, 0);
}

struct PeriodCase {
    const char* name;
    int period;
    std::int64_t hz;
    int max;
    int expected;
};

class SsgPeriodTest : public testing::TestWithParam<PeriodCase> {};

TEST_P(SsgPeriodTest, ScalesFromThePsgClock) {
    const auto& c = GetParam();
    EXPECT_EQ(kyrconv::ssgPeriodForClock(c.period, *TargetClock::fromHz(c.hz), c.max), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SsgPeriodTest,
    testing::Values(PeriodCase{"same_clock_unchanged", 0x12A, 3'579'545, 4095, 0x12A},
                    PeriodCase{"four_megahertz", 0x12A, 4'000'000, 4095, 333},  // 298 * 4e6 / 3579545 = 333.01
                    PeriodCase{"rounds_up", 0x12A, 3'993'600, 4095, 332},        // 332.46
                    PeriodCase{"zero_stays_zero", 0, 4'000'000, 4095, 0},
                    PeriodCase{"tone_capped_at_12_bits", 1023, 8'000'000, 4095, 2286},
                    PeriodCase{"noise_capped_at_5_bits", 30, 4'000'000, 31, 31}),
    [](const auto& info) { return std::string(info.param.name); });

// The decoding pass with a clock: the frequency pair and the SSG periods of
// one frame, against the default's 17/16 and unchanged periods.
TEST(ClockDecode, RescalesFrequencyAndPeriodsOnlyWithAClock) {
    const auto gym = kyrconvtest::gymFile(bytes({0x01, 0xA4, 0x22, 0x01, 0xA0, 0x69, 0x03, 0x8A, 0x03, 0x12, 0x00}));
    const auto start = kyr::gymCommandStart(gym);
    // block 4, F 617: 17/16 gives 655 (0x28F); at 3,579,545 Hz the exact ratio gives 661.06 -> 661 (0x295).
    const auto plain = kyrconv::decodeGym(gym, start).stream;
    const auto clocked = kyrconv::decodeGym(gym, start, TargetClock::genesisPsg()).stream;
    EXPECT_EQ(hex({plain.begin(), plain.begin() + 4}), hex(bytes({0xA4, 0x22, 0xA0, 0x8F})));
    EXPECT_EQ(hex({clocked.begin(), clocked.begin() + 4}), hex(bytes({0xA4, 0x22, 0xA0, 0x95})));
    // Same clock as the PSG: the tone period 0x12A goes out unchanged.
    EXPECT_EQ(hex({clocked.begin() + 4, clocked.begin() + 8}), hex(bytes({0x00, 0x2A, 0x01, 0x01})));

    const auto fast = kyrconv::decodeGym(gym, start, *TargetClock::fromHz(4'000'000)).stream;
    // 0x12A * 4e6 / 3579545 = 333.01 -> 0x14D.
    EXPECT_EQ(hex({fast.begin() + 4, fast.begin() + 8}), hex(bytes({0x00, 0x4D, 0x01, 0x01})));
}

}  // namespace
