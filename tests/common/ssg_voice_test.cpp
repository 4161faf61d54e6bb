// SSG voices: the voice word, the writes a player makes for it, the stream's
// SSG part read frame by frame, and the module extension that carries them.
#include <gtest/gtest.h>

#include "kyr/module_format.hpp"
#include "kyr/ssg_voice.hpp"
#include "test_support.hpp"

using kyrtest::bytes;
using kyrtest::Bytes;

namespace {

// A tone word holds the level in bits 12-15, period bits 8-11 in bits 8-11 and the fine period in
// the low byte, so level 12 with period 0x2AC gives 0xC2AC. The noise word keeps the period in the
// high byte and the level in the low one, so 17 and 9 give 0x1109.
TEST(VoiceWord, LowByteHoldsWhatChangesMost) {
    // A tone: level and period bits 8-11 high, the fine period low.
    EXPECT_EQ(kyr::voiceWord(0, 0x2AC, 12), 0xC2AC);
    EXPECT_EQ(kyr::wordPeriod(0, 0xC2AC), 0x2AC);
    EXPECT_EQ(kyr::wordLevel(0, 0xC2AC), 12);
    // The noise: period high, level low.
    EXPECT_EQ(kyr::voiceWord(kyr::NOISE_VOICE, 17, 9), 0x1109);
    EXPECT_EQ(kyr::wordPeriod(kyr::NOISE_VOICE, 0x1109), 17);
    EXPECT_EQ(kyr::wordLevel(kyr::NOISE_VOICE, 0x1109), 9);
    // As the chip reads the registers: the envelope bit, coarse bits 4-7 and
    // noise period bits 5-7 are no part of a voice.
    std::array<std::int32_t, kyr::REGISTER_COUNT> chip{};
    // Registers marked NEVER_WRITTEN read as zero, so voice 0, with none of its registers written,
    // gives word 0.
    chip.fill(kyr::NEVER_WRITTEN);
    chip[0x02] = 0x34;
    chip[0x03] = 0xF1;
    chip[0x09] = 0x1F;
    chip[0x06] = 63;
    // Voice 1 reads registers 0x02 and 0x03 keeping only the coarse low nibble, giving 0x134, and
    // takes its level from 0x09 with the envelope bit dropped, 0x1F to 15. The noise reads its
    // period from 0x06 masked to five bits, 63 to 31, and its level from 0x09 too.
    EXPECT_EQ(kyr::voiceWordOf(chip, 1), kyr::voiceWord(1, 0x134, 15));
    EXPECT_EQ(kyr::voiceWordOf(chip, 0), 0) << "unwritten registers read as after reset";
    EXPECT_EQ(kyr::voiceWordOf(chip, kyr::NOISE_VOICE), kyr::voiceWord(kyr::NOISE_VOICE, 31, 15));
}

// A frame op writes coarse period, fine period and level for a tone, and period and level for the
// noise. A slide writes only the byte that sits low in the word: the fine period of a tone, or the
// level of the noise.
TEST(VoiceWrites, FrameOpWritesEveryRegisterSlideOnlyTheLowByte) {
    struct Case {
        int voice;
        bool slide;
        std::vector<kyr::VoiceWrite> writes;
    };
    const std::uint16_t tone = kyr::voiceWord(2, 0x3A5, 7);
    const std::uint16_t noise = kyr::voiceWord(kyr::NOISE_VOICE, 8, 11);
    // Voice 2 is on chip 0 at registers 0x05, 0x04 and 0x0A. Voices 4 and 5 are on chip 1 at the
    // registers of its first and third channels, and the noise voice takes chip 1's 0x06 and 0x09.
    const Case cases[] = {
        {2, false, {{0, 0x05, 0x03}, {0, 0x04, 0xA5}, {0, 0x0A, 7}}},
        {2, true, {{0, 0x04, 0xA5}}},
        {kyr::NOISE_VOICE, false, {{1, 0x06, 8}, {1, 0x09, 11}}},
        {kyr::NOISE_VOICE, true, {{1, 0x09, 11}}},
        {4, false, {{1, 0x01, 0x03}, {1, 0x00, 0xA5}, {1, 0x08, 7}}},
        {5, false, {{1, 0x05, 0x03}, {1, 0x04, 0xA5}, {1, 0x0A, 7}}},
    };
    for (const Case& c : cases) {
        const auto got = kyr::voiceWrites(c.voice, c.voice == kyr::NOISE_VOICE ? noise : tone, c.slide);
        ASSERT_EQ(got.size(), c.writes.size()) << c.voice << (c.slide ? " slide" : " frame op");
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].chip, c.writes[i].chip) << c.voice << " write " << i;
            EXPECT_EQ(got[i].reg, c.writes[i].reg) << c.voice << " write " << i;
            EXPECT_EQ(got[i].value, c.writes[i].value) << c.voice << " write " << i;
        }
    }
}

TEST(VoiceWrites, StartSetsMixersLevelsAndModeStopSilences) {
    const std::array<std::uint8_t, 2> modes{0x40, 0x00};
    std::string start;
    // Start writes set register 0x07 on each chip, zero the three levels of chip 0 and then of
    // chip 1, and write each chip's byte of modes into its register 0x27, in that order.
    for (const auto& w : kyr::voiceStartWrites(modes)) start += kyrtest::hex({w.chip, w.reg, w.value}) + ", ";
    EXPECT_EQ(start, "00 07 38, 01 07 2F, 00 08 00, 00 09 00, 00 0A 00, 01 09 00, 01 08 00, 01 0A 00, 00 27 40, 01 27 00, ");
    EXPECT_EQ(kyr::voiceStopWrites().size(), 6u);
}

TEST(SsgTrack, ReadsTheWordsByTheFrameRules) {
    // Items are register and value pairs for the chip in use; 0xFD switches to chip 1 and 0xFF
    // ends a frame, after which chip 0 is in use again. A level equal to the voice's last one adds
    // no change.
    const Bytes items = bytes({
        0x00, 0x10, 0x08, 0x0C,  // frame 0: tone A period 0x10 level 12
        0xFD, 0x09, 0x05,        // chip 1: noise level 5
        0xFF,
        0x09, 0x03, 0xFA,        // frame 1: chip 0 again (tone B), loop point
        0xFE, 0x01,              // and 3 empty frames
        0x08, 0x0C,              // frame 5: tone A unchanged: no change
        0xFD, 0x06, 0x44,        // noise period 0x44, read as 4
        0xFF,
        0x0A,                    // frame 6: cut off by the end: dropped
    });
    const kyr::SsgTrack track = kyr::readSsgTrack(items);
    EXPECT_EQ(track.frameCount, 7);
    ASSERT_EQ(track.changes[0].size(), 1u);
    EXPECT_EQ(track.changes[0][0].frame, 0);
    EXPECT_EQ(track.changes[0][0].word, kyr::voiceWord(0, 0x10, 12));
    ASSERT_EQ(track.changes[1].size(), 1u);
    EXPECT_EQ(track.changes[1][0].frame, 1);
    EXPECT_FALSE(track.plays(2));
    ASSERT_EQ(track.changes[3].size(), 2u);
    EXPECT_EQ(track.changes[3][1].frame, 5);
    EXPECT_EQ(track.changes[3][1].word, kyr::voiceWord(kyr::NOISE_VOICE, 4, 5));
    EXPECT_EQ(track.loopFrames, std::vector<std::int64_t>{1});
    EXPECT_TRUE(kyr::readSsgTrack(bytes({0x30, 0x01, 0xFF})).changes[0].empty()) << "FM writes play no voice";
}

TEST(ModuleExtension, TableBehindTheChannelsAndVoicesBehindIt) {
    const Bytes stream = bytes({0xFF});
    const std::array<Bytes, kyr::CHANNEL_COUNT> channels{bytes({0x7F}), bytes({0x7F}), bytes({0x7F}),
                                                         bytes({0x7F}), bytes({0x7F}), bytes({0x7F})};
    kyr::ModuleExtension extension;
    extension.voiceCodes[0] = bytes({0x00, 0x7F});
    extension.voiceCodes[3] = bytes({0x7F});
    extension.channel3Modes = {0x40, 0x00};
    const auto module = kyr::assembleExtendedModule(stream, channels, extension);
    ASSERT_TRUE(module);
    // Without a stream header the string area is three bytes, and six one-byte channels follow, so
    // the table starts at 34 + 3 + 6 = 43, written as 2B 00 at byte 22.
    const std::size_t table = 34 + 3 + 6;
    EXPECT_EQ(kyrtest::hex(Bytes(module->begin() + 22, module->begin() + 34)),
              "2B 00 00 00 00 00 00 00 00 00 00 00");
    // After the mark and version byte come the two mode bytes and six voice offsets: 61 for voice
    // 0, 63 for voice 3, and zero where a voice has no code. The voice codes follow in voice
    // order.
    EXPECT_EQ(kyrtest::hex(Bytes(module->begin() + table, module->end())),
              "4B 59 58 01 40 00 3D 00 00 00 00 00 3F 00 00 00 00 00 00 7F 7F");
    const kyr::ExtensionTable read = kyr::readExtensionTable(*module, 37);
    ASSERT_TRUE(read.present());
    EXPECT_EQ(read.position, table);
    EXPECT_EQ(read.channel3Modes[0], 0x40);
    EXPECT_EQ(read.voiceOffsets, (std::array<std::uint16_t, 6>{61, 0, 0, 63, 0, 0}));
    // The module without extension is the same up to the table, its word left zero.
    const auto plain = kyr::assembleModule(stream, channels);
    EXPECT_EQ(Bytes(module->begin() + 24, module->begin() + static_cast<std::ptrdiff_t>(table)),
              Bytes(plain->begin() + 24, plain->end()));
    EXPECT_EQ(kyr::readExtensionTable(*plain, 37).error, kyr::ExtensionError::absent);
}

TEST(ModuleExtension, ReaderRefusesWhatCannotBeTheTable) {
    const std::array<Bytes, kyr::CHANNEL_COUNT> channels{bytes({0x7F}), bytes({0x7F}), bytes({0x7F}),
                                                         bytes({0x7F}), bytes({0x7F}), bytes({0x7F})};
    kyr::ModuleExtension extension;
    extension.voiceCodes[1] = bytes({0x7F});
    const Bytes good = *kyr::assembleExtendedModule(bytes({0xFF}), channels, extension);
    struct Case {
        const char* what;
        std::size_t at;
        std::uint8_t value;
        kyr::ExtensionError error;
    };
    // Each case changes one byte of a good module: byte 22 is the low byte of the table position,
    // 43 the first byte of the mark, 46 the version, and 51 the low byte of voice 1's offset.
    const Case cases[] = {
        {"table inside the header", 22, 30, kyr::ExtensionError::tableInsideHeader},
        {"table past the end", 22, 50, kyr::ExtensionError::tableOutside},
        {"mark", 43, 'k', kyr::ExtensionError::badMark},
        {"version", 46, 2, kyr::ExtensionError::badVersion},
        {"voice past the end", 51, 99, kyr::ExtensionError::voiceOutside},
    };
    for (const Case& c : cases) {
        Bytes module = good;
        module[c.at] = c.value;
        EXPECT_EQ(kyr::readExtensionTable(module, 37).error, c.error) << c.what;
    }
    // A table or voice beyond the offsets' reach is not written.
    extension.voiceCodes[0] = Bytes(70000, 0x00);
    EXPECT_FALSE(kyr::assembleExtendedModule(bytes({0xFF}), channels, extension));
}

}  // namespace
