#include <gtest/gtest.h>

#include "kyrconv/psg_translate.hpp"
#include "test_support.hpp"

using kyrtest::bytes;
using kyrtest::Bytes;
using kyrtest::hex;

namespace {

// --- PSG model -----------------------------------------------------------------

struct LatchCase {
    const char* name;
    Bytes writes;
    std::array<int, 4> tone;
    std::array<int, 4> attenuation;
    int latchedChannel;
    bool latchedIsVolume;
};

class PsgDecodeTest : public testing::TestWithParam<LatchCase> {};

TEST_P(PsgDecodeTest, UpdatesTheModel) {
    const auto& c = GetParam();
    kyrconv::PsgState psg;
    for (const auto b : c.writes) kyrconv::decodePsgByte(psg, b);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(psg.psgTone[i], c.tone[i]) << "tone " << i;
        EXPECT_EQ(psg.psgAttenuation[i], c.attenuation[i]) << "attenuation " << i;
    }
    EXPECT_EQ(psg.latchedChannel, c.latchedChannel);
    EXPECT_EQ(psg.latchedIsVolume, c.latchedIsVolume);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PsgDecodeTest,
    testing::Values(
        LatchCase{"tone_latch_and_data", bytes({0x8A, 0x12}), {0x12A, 0, 0, 0}, {0, 0, 0, 0}, 0, false},
        // Data bits 6-7 are not part of the period.
        LatchCase{"data_uses_six_bits", bytes({0x8A, 0x7F}), {0x3FA, 0, 0, 0}, {0, 0, 0, 0}, 0, false},
        // A latch changes bits 0-3 only; a data byte bits 4-9 only.
        LatchCase{"latch_keeps_high_bits", bytes({0x8A, 0x12, 0x85}), {0x125, 0, 0, 0}, {0, 0, 0, 0}, 0, false},
        LatchCase{"data_keeps_low_bits", bytes({0xC7, 0x01, 0x02}), {0, 0, 0x027, 0}, {0, 0, 0, 0}, 2, false},
        LatchCase{"attenuation_latch", bytes({0x9F}), {0, 0, 0, 0}, {15, 0, 0, 0}, 0, true},
        LatchCase{"attenuation_by_data_byte", bytes({0x90, 0x05}), {0, 0, 0, 0}, {5, 0, 0, 0}, 0, true},
        LatchCase{"channel_bits", bytes({0xB3, 0xD4, 0xAE}), {0, 0xE, 0, 0}, {0, 3, 4, 0}, 1, false},
        LatchCase{"noise_control_like_a_tone", bytes({0xE7}), {0, 0, 0, 7}, {0, 0, 0, 0}, 3, false},
        LatchCase{"noise_attenuation", bytes({0xFF}), {0, 0, 0, 0}, {0, 0, 0, 15}, 3, true},
        LatchCase{"data_before_any_latch_goes_to_tone0", bytes({0x21}), {0x210, 0, 0, 0}, {0, 0, 0, 0}, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- frame flush ---------------------------------------------------------------

TEST(FlushPsgFrame, FirstFlushWritesEveryHandledRegister) {
    kyrconv::ConverterState state;
    kyrconv::flushPsgFrame(state);
    EXPECT_EQ(hex(state.stream),
              "00 00 01 00 02 00 03 00 04 00 05 00 08 0F 09 0F 0A 0F FD 06 00 09 0F FF");
    EXPECT_EQ(state.currentChip, 0);
}

TEST(FlushPsgFrame, SelectsChip0FirstWhenChip1IsCurrent) {
    kyrconv::ConverterState state;
    kyrconv::flushPsgFrame(state);
    state.stream.clear();
    state.currentChip = 1;
    kyrconv::flushPsgFrame(state);
    EXPECT_EQ(hex(state.stream), "FC FD FF");
    EXPECT_EQ(state.currentChip, 0);
}

struct FlushCase {
    const char* name;
    Bytes writes;  // PSG data bytes between the first flush and the second
    const char* flushed;
};

class FlushTest : public testing::TestWithParam<FlushCase> {};

// After a first flush, the second one writes only what changed.
TEST_P(FlushTest, WritesChangedSsgRegisters) {
    const auto& c = GetParam();
    kyrconv::ConverterState state;
    kyrconv::flushPsgFrame(state);
    state.stream.clear();
    for (const auto b : c.writes) kyrconv::decodePsgByte(state.psg, b);
    kyrconv::flushPsgFrame(state);
    EXPECT_EQ(hex(state.stream), c.flushed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlushTest,
    testing::Values(
        FlushCase{"nothing_changed", {}, "FD FF"},
        FlushCase{"tone0_period", bytes({0x8A, 0x12}), "00 2A 01 01 FD FF"},
        FlushCase{"tone0_fine_only", bytes({0x85}), "00 05 FD FF"},
        FlushCase{"tone2_period", bytes({0xC5, 0x12}), "04 25 05 01 FD FF"},
        FlushCase{"silent_channel0", bytes({0x9F}), "08 00 FD FF"},
        FlushCase{"attenuation_by_data", bytes({0x90, 0x05}), "08 0A FD FF"},
        FlushCase{"channel2_level", bytes({0xD7}), "0A 08 FD FF"},
        // Two writes for one channel before the wait: one write, the later value.
        FlushCase{"later_write_wins", bytes({0x9F, 0x95}), "08 0A FD FF"},
        FlushCase{"change_and_back_writes_nothing", bytes({0x9F, 0x90}), "FD FF"},
        FlushCase{"noise_rate1", bytes({0xE5}), "FD 06 04 FF"},
        FlushCase{"noise_rate2", bytes({0xE6}), "FD 06 08 FF"},
        // Feedback bit 2 is ignored: rate 0 is period 0, as before.
        FlushCase{"noise_rate0_white", bytes({0xE4}), "FD FF"},
        FlushCase{"noise_from_tone2_halved", bytes({0xC0, 0x02, 0xE3}), "04 20 FD 06 10 FF"},
        FlushCase{"noise_from_tone2_capped_at_63", bytes({0xCA, 0x12, 0xE7}), "04 2A 05 01 FD 06 3F FF"},
        FlushCase{"noise_silent", bytes({0xFF}), "FD 09 00 FF"},
        // Chip 0's and chip 1's register 0x09 are separate entries.
        FlushCase{"both_level_b_registers", bytes({0xB3, 0xF3}), "09 0C FD 09 0C FF"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriteSsgRegister, SkipsUnchangedValuesPerChip) {
    kyrconv::ConverterState state;
    kyrconv::writeSsgRegister(state, 0, 0x09, 0x0F);
    kyrconv::writeSsgRegister(state, 0, 0x09, 0x0F);
    kyrconv::writeSsgRegister(state, 1, 0x09, 0x0F);
    kyrconv::writeSsgRegister(state, 0, 0x09, 0x10F);  // only the low 8 bits count
    EXPECT_EQ(hex(state.stream), "09 0F 09 0F");
}

}  // namespace
