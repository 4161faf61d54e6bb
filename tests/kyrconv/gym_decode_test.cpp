#include <gtest/gtest.h>

#include "kyrconv/gym_decode.hpp"
#include "test_support.hpp"

using kyrconv::DecodeStop;
using kyrtest::bytes;
using kyrtest::Bytes;
using kyrtest::hex;

namespace {

// --- frequency rescale --------------------------------------------------------

struct RescaleCase {
    int high, low, outHigh, outLow;
};

class RescaleTest : public testing::TestWithParam<RescaleCase> {};

TEST_P(RescaleTest, MultipliesFNumberBy17Over16) {
    const auto& c = GetParam();
    const auto pair = kyrconv::rescaleFrequency(static_cast<std::uint8_t>(c.high), static_cast<std::uint8_t>(c.low));
    EXPECT_EQ(hex({pair.high, pair.low}), hex(bytes({c.outHigh, c.outLow})));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RescaleTest,
    testing::Values(RescaleCase{0x00, 0x10, 0x00, 0x11},   // block 0, 16 -> 17
                    RescaleCase{0x22, 0x69, 0x22, 0x8F},   // block 4, 617 -> 655
                    RescaleCase{0x1F, 0x87, 0x1F, 0xFF},   // block 3, 1927 -> 2047, no carry
                    RescaleCase{0x27, 0x88, 0x2C, 0x00},   // block 4, 1928 -> 2048: block 5, 1024
                    RescaleCase{0x37, 0xFF, 0x3C, 0x3F},   // block 6, 2047 -> 2174: block 7, 1087
                    RescaleCase{0x00, 0x00, 0x00, 0x00},
                    RescaleCase{0xE2, 0x69, 0x22, 0x8F},   // bits 6-7 of the high byte are dropped
                    // Block 7 cannot carry: the highest pitch it holds is written.
                    RescaleCase{0x3F, 0x87, 0x3F, 0xFF},   // 1927 -> 2047
                    RescaleCase{0x3F, 0x88, 0x3F, 0xFF},   // 1928 -> 2048, kept at 2047
                    RescaleCase{0x3F, 0xFF, 0x3F, 0xFF},   // 2047 -> 2174, kept at 2047
                    RescaleCase{0x38, 0x10, 0x38, 0x11}));  // block 7 without carry is rescaled as usual

TEST(Rescale, StaysInsideTheFrequencyFieldsForEveryInput) {
    for (int high = 0; high < 256; ++high) {
        for (int low = 0; low < 256; ++low) {
            const auto pair = kyrconv::rescaleFrequency(static_cast<std::uint8_t>(high), static_cast<std::uint8_t>(low));
            ASSERT_LE(pair.high, 0x3F) << high << " " << low;
            const int block = (high >> 3) & 7;
            const int outBlock = pair.high >> 3;
            ASSERT_TRUE(outBlock == block || (outBlock == block + 1 && block < 7)) << high << " " << low;
        }
    }
}

// --- port writes: chip selection, key register, kept and dropped registers ---

struct PortCase {
    const char* name;
    Bytes commands;
    Bytes pure;  // without the closing 0xFB
};

class PortWriteTest : public testing::TestWithParam<PortCase> {};

TEST_P(PortWriteTest, WritesThePureStream) {
    const auto& c = GetParam();
    Bytes expected = c.pure;
    expected.push_back(0xFB);
    const auto result = kyrconv::decodeGym(c.commands, 0);
    EXPECT_EQ(result.stop, DecodeStop::EndOfData);
    EXPECT_EQ(hex(result.stream), hex(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortWriteTest,
    testing::Values(
        PortCase{"port0_operator", bytes({1, 0x30, 0x71}), bytes({0x30, 0x71})},
        PortCase{"port1_selects_chip1", bytes({2, 0x30, 0x71}), bytes({0xFD, 0x30, 0x71})},
        PortCase{"chip1_stays_current", bytes({2, 0x30, 0x71, 2, 0x40, 0x11}), bytes({0xFD, 0x30, 0x71, 0x40, 0x11})},
        PortCase{"back_to_port0", bytes({2, 0x30, 0x71, 1, 0x40, 0x11}), bytes({0xFD, 0x30, 0x71, 0xFC, 0x40, 0x11})},
        PortCase{"key_on_channel5_via_port0", bytes({1, 0x28, 0xF4}), bytes({0xFD, 0x28, 0xF0, 0xFC})},
        PortCase{"key_on_channel1_via_port1", bytes({2, 0x28, 0xF0}), bytes({0xFD, 0xFC, 0x28, 0xF0, 0xFD})},
        PortCase{"key_on_channel4_via_port1", bytes({2, 0x28, 0xF4}), bytes({0xFD, 0x28, 0xF0})},
        PortCase{"key_keeps_bit3_and_mask", bytes({1, 0x28, 0x5B}), bytes({0x28, 0x5B})},
        PortCase{"key_clears_bit2_keeps_bit3", bytes({1, 0x28, 0x3E}), bytes({0xFD, 0x28, 0x3A, 0xFC})},
        PortCase{"dac_while_chip1_leaves_only_the_select", bytes({2, 0x30, 0x71, 1, 0x2A, 0x80}),
                 bytes({0xFD, 0x30, 0x71, 0xFC})},
        PortCase{"stereo_and_lfo_dropped", bytes({1, 0xB4, 0xC0, 1, 0x22, 0x08}), bytes({})},
        PortCase{"register_range_edges", bytes({1, 0x2F, 1, 1, 0x30, 2, 1, 0xB3, 3, 1, 0xB4, 4, 1, 0x27, 5, 1, 0x00, 6}),
                 bytes({0x30, 2, 0xB3, 3})},
        PortCase{"high_waits_for_low", bytes({1, 0xA4, 0x22}), bytes({})},
        PortCase{"high_then_low_rescaled", bytes({1, 0xA4, 0x22, 1, 0xA0, 0x69}), bytes({0xA4, 0x22, 0xA0, 0x8F})},
        PortCase{"latest_high_byte_is_used", bytes({1, 0xA4, 0x22, 1, 0xA4, 0x2A, 1, 0xA0, 0x69}),
                 bytes({0xA4, 0x2A, 0xA0, 0x8F})},
        PortCase{"carry_raises_block", bytes({2, 0xA5, 0x27, 2, 0xA1, 0x88}), bytes({0xFD, 0xA5, 0x2C, 0xA1, 0x00})},
        PortCase{"block7_carry_kept_at_top", bytes({1, 0xA6, 0x3F, 1, 0xA2, 0xFF}), bytes({0xA6, 0x3F, 0xA2, 0xFF})},
        PortCase{"channel3_extra_pair", bytes({1, 0xAD, 0x22, 1, 0xA9, 0x69}), bytes({0xAD, 0x22, 0xA9, 0x8F})},
        // Each chip holds its own high bytes; chip 1 never had one, so it stands at 0.
        PortCase{"other_chips_high_not_used", bytes({1, 0xA4, 0x22, 2, 0xA0, 0x69}),
                 bytes({0xFD, 0xA4, 0x00, 0xA0, 0x6F})},
        PortCase{"low_before_any_high_uses_zero", bytes({1, 0xA1, 0x10}), bytes({0xA5, 0x00, 0xA1, 0x11})},
        PortCase{"a3_a7_pass_as_plain_pairs", bytes({1, 0xA7, 0x12, 1, 0xA3, 0x34}), bytes({0xA7, 0x12, 0xA3, 0x34})},
        PortCase{"psg_writes_only_the_model", bytes({3, 0x8A, 3, 0x12}), bytes({})}),
    [](const auto& info) { return std::string(info.param.name); });

// The frame's first bytes after a wait show which chip is current: a wait
// leaves chip 0 current, so a port-0 write needs no select.
TEST(DecodeGym, WaitLeavesChip0Current) {
    const auto result = kyrconv::decodeGym(bytes({2, 0x30, 0x71, 0, 0, 1, 0x40, 0x11}), 0);
    const Bytes& s = result.stream;
    ASSERT_GE(s.size(), 4u);
    // First frame: 0xFD 0x30 0x71, then the flush opens with 0xFC for chip 0.
    EXPECT_EQ(hex({s[0], s[1], s[2], s[3]}), "FD 30 71 FC");
    EXPECT_EQ(hex({s.end() - 5, s.end()}), "FD FF 40 11 FB");
}

// PSG changes after the last wait are never flushed, and no 0xFF follows the
// last frame's writes.
TEST(DecodeGym, LastFrameWithoutWaitIsClosedByStreamEnd) {
    const auto withTail = kyrconv::decodeGym(bytes({0, 3, 0x9F, 1, 0x30, 0x71}), 0).stream;
    const auto without = kyrconv::decodeGym(bytes({0}), 0).stream;
    Bytes expected(without.begin(), without.end() - 1);
    for (const int b : {0x30, 0x71, 0xFB}) expected.push_back(static_cast<std::uint8_t>(b));
    EXPECT_EQ(hex(withTail), hex(expected));
}

// --- unknown commands and commands cut short ---------------------------------

struct StopCase {
    const char* name;
    Bytes commands;
    DecodeStop stop;
    int unknownCode;
    std::size_t stopPosition;
    Bytes pure;
};

class DecodeStopTest : public testing::TestWithParam<StopCase> {};

TEST_P(DecodeStopTest, EndsDecodingAndClosesTheStream) {
    const auto& c = GetParam();
    const auto result = kyrconv::decodeGym(c.commands, 0);
    EXPECT_EQ(result.stop, c.stop);
    EXPECT_EQ(result.unknownCode, c.unknownCode);
    EXPECT_EQ(result.stopPosition, c.stopPosition);
    Bytes expected = c.pure;
    expected.push_back(0xFB);
    EXPECT_EQ(hex(result.stream), hex(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeStopTest,
    testing::Values(
        StopCase{"empty", {}, DecodeStop::EndOfData, 0, 0, {}},
        StopCase{"unknown_80", bytes({0x50}), DecodeStop::UnknownCode, 80, 0, {}},
        StopCase{"unknown_4", bytes({1, 0x30, 0x71, 4, 1, 0x40, 0x11}), DecodeStop::UnknownCode, 4, 3, bytes({0x30, 0x71})},
        StopCase{"unknown_255", bytes({0xFF, 1, 0x30, 0x71}), DecodeStop::UnknownCode, 255, 0, {}},
        StopCase{"port_write_without_operands", bytes({1}), DecodeStop::CutShort, 0, 0, {}},
        StopCase{"port_write_without_value", bytes({1, 0x30, 0x71, 1, 0xA4}), DecodeStop::CutShort, 0, 3, bytes({0x30, 0x71})},
        // Cut short before the chip select: nothing of the command is written.
        StopCase{"port1_write_without_value", bytes({2, 0x30}), DecodeStop::CutShort, 0, 0, {}},
        StopCase{"psg_write_without_data", bytes({3}), DecodeStop::CutShort, 0, 0, {}},
        StopCase{"complete_psg_write_at_end", bytes({3, 0x9F}), DecodeStop::EndOfData, 0, 2, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Commands before the stop still reach the stream, waits included.
TEST(DecodeGym, UnknownCodeKeepsEarlierFrames) {
    const auto stopped = kyrconv::decodeGym(bytes({1, 0x30, 0x71, 0, 0x50, 0, 1, 0x40, 0x11}), 0);
    const auto reference = kyrconv::decodeGym(bytes({1, 0x30, 0x71, 0}), 0);
    EXPECT_EQ(stopped.stop, DecodeStop::UnknownCode);
    EXPECT_EQ(hex(stopped.stream), hex(reference.stream));
}

// A start position past the data decodes nothing and never reads outside.
TEST(DecodeGym, StartAtOrPastTheEndDecodesNothing) {
    const Bytes data = bytes({1, 0x30, 0x71});
    EXPECT_EQ(hex(kyrconv::decodeGym(data, 3).stream), "FB");
    EXPECT_EQ(hex(kyrconv::decodeGym(data, 10).stream), "FB");
}

}  // namespace
