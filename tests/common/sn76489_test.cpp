/*
 * Checks the register model of SN76489 writes. A byte with bit 7 set latches a voice (bits 5-6)
 * and either its period or its attenuation (bit 4), and it sets the low four bits. A later data
 * byte without bit 7 goes to whatever is latched: bits 4-9 of a period, taken from its low six
 * bits, or the attenuation. Each LatchCase lists the writes, then the four periods, four
 * attenuations and the latch left after them.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "kyr/sn76489.hpp"
#include "test_support.hpp"

using kyrtest::bytes;
using kyrtest::Bytes;

namespace {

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
    kyr::PsgRegisters psg;
    for (const auto b : c.writes) psg.write(b);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(psg.tone[i], c.tone[i]) << "tone " << i;
        EXPECT_EQ(psg.attenuation[i], c.attenuation[i]) << "attenuation " << i;
    }
    EXPECT_EQ(psg.latchedVoice, c.latchedChannel);
    EXPECT_EQ(psg.latchedAttenuation, c.latchedIsVolume);
}

// Worked case: 0x8A latches voice 0's period with low bits 0xA, and 0x12 then sets bits 4-9,
// giving 0x12 << 4 | 0xA = 0x12A; a data byte before any latch goes to voice 0's period.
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

// Registers made at the silent attenuation leave no voice sounding, while a default-constructed
// model has the noise voice sounding.
TEST(PsgRegisters, StartAtTheLevelAReaderAssumes) {
    const kyr::PsgRegisters off = kyr::psgRegistersAt(kyr::PSG_SILENT_ATTENUATION);
    for (int voice = 0; voice < kyr::PSG_VOICES; ++voice) EXPECT_FALSE(off.sounds(voice)) << voice;
    EXPECT_TRUE(kyr::PsgRegisters{}.sounds(kyr::PSG_NOISE_VOICE));
}

}  // namespace
