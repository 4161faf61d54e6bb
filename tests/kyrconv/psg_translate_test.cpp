#include <gtest/gtest.h>

#include "kyrconv/psg_translate.hpp"
#include "test_support.hpp"

using kyrtest::bytes;
using kyrtest::Bytes;
using kyrtest::hex;

namespace {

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
    for (const auto b : c.writes) state.psg.write(b);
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
