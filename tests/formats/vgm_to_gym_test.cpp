// VGM to GYM: frames of 735 samples, the GYMX header, chip checks, loop frames.
#include <gtest/gtest.h>

#include <algorithm>

#include "kyrformats/vgm_to_gym.hpp"
#include "test_support.hpp"
#include "vgm_builder.hpp"

namespace {

using formatstest::Bytes;
using formatstest::VgmBuilder;
using kyr::GYM_HEADER_SIZE;
using kyrformats::vgmToGym;
using kyrtest::bytes;
using kyrtest::hex;

// Converts with raw set, which leaves out the GYMX header so the result is the command stream
// alone. A failed conversion is recorded and its output still returned.
Bytes rawGym(const VgmBuilder& b) {
    const auto r = vgmToGym(b.build(), {.raw = true});
    EXPECT_TRUE(r.ok()) << r.errorMessage();
    return r.gym;
}

TEST(VgmToGym, WritesLandInTheFrameOfTheirTime) {
    // Writes at samples 0 and 734 (frame 0), 736 (frame 1) and 1471 (frame 2,
    // which the end closes with a wait of its own).
    VgmBuilder b;
    b.cmd({0x52, 0x28, 0x01}).wait(734).cmd({0x53, 0x30, 0x71}).cmd({0x71}).cmd({0x50, 0x9F}).wait(735).cmd({0x52, 0x28, 0xF0});
    // In the GYM stream, 00 ends a frame, 01 and 02 write YM2612 ports 0 and 1, and 03 writes the
    // PSG. The 0x71 wait of 2 carries time from 734 to 736, past the 735 boundary, so the first 00
    // comes before the PSG write. The wait of 735 then reaches 1471, past 1470.
    EXPECT_EQ(hex(rawGym(b)), "01 28 01 02 30 71 00 03 9F 00 01 28 F0 00");
}

// Each case repeats its commands and checks the frame count, which rounds the total samples up to
// whole 735-sample frames.
TEST(VgmToGym, EveryWaitFormAndNoDrift) {
    struct Case {
        const char* what;
        std::vector<Bytes> commands;
        int repeat;
        std::int64_t frames;
    };
    const std::vector<Case> cases = {
        {"0x62 is one frame", {{0x62}}, 100, 100},
        {"0x63 is 1.2 frames", {{0x63}}, 3000, 3600},        // 2,646,000 samples: exactly 3600 frames
        {"0x7F is 16 samples", {{0x7F}}, 44100 / 16 * 16 / 16, 60},  // 44,100 samples less 4: 60 frames, the last one part
        {"0x61 of 1 sample", {{0x61, 1, 0}}, 735 * 7, 7},
        {"0x61 of 0 samples waits nothing", {{0x61, 0, 0}, {0x62}}, 5, 5},
        {"0x8n waits n", {{0x67, 0x66, 0, 1, 0, 0, 0, 0x80}, {0xE0, 0, 0, 0, 0}, {0x8F}}, 49 * 3, 3},
    };
    for (const auto& c : cases) {
        VgmBuilder b;
        for (int i = 0; i < c.repeat; ++i) {
            for (const auto& cmd : c.commands) b.data.insert(b.data.end(), cmd.begin(), cmd.end());
        }
        const auto r = vgmToGym(b.build(), {.raw = true});
        ASSERT_TRUE(r.ok()) << c.what << ": " << r.errorMessage();
        EXPECT_EQ(r.frames, c.frames) << c.what;
        // No write of these holds a zero byte: every zero is a wait.
        EXPECT_EQ(static_cast<std::int64_t>(std::count(r.gym.begin(), r.gym.end(), 0)), c.frames) << c.what;
    }
}

TEST(VgmToGym, ALastPartFrameGetsItsWaitAndAnExactEndNone) {
    VgmBuilder part;
    // 1471 samples end two frames and put the write in a third that the end leaves part-filled, so
    // a closing 00 follows.
    part.wait(735 * 2 + 1).cmd({0x52, 0x28, 0x00});
    EXPECT_EQ(hex(rawGym(part)), "00 00 01 28 00 00");
    VgmBuilder exact;
    // At 1470 the write opens frame 2 just as the log ends, so no closing wait is added; the
    // trailing 00 is the write's value.
    exact.wait(735 * 2).cmd({0x52, 0x28, 0x00});
    EXPECT_EQ(hex(rawGym(exact)), "00 00 01 28 00");
}

TEST(VgmToGym, DacBytesBecomePort0WritesTo2A) {
    VgmBuilder b;
    // Two bank bytes meet three 0x80 reads. The third read finds the bank exhausted, writes
    // nothing, and is counted as missing and noted.
    b.cmd({0x67, 0x66, 0x00, 2, 0, 0, 0, 0x7F, 0x80}).cmd({0x80, 0x80, 0x80}).wait(735);
    const auto r = vgmToGym(b.build(), {.raw = true});
    ASSERT_TRUE(r.ok()) << r.errorMessage();
    EXPECT_EQ(hex(r.gym), "01 2A 7F 01 2A 80 00");
    EXPECT_EQ(r.dacWrites, 2);
    EXPECT_EQ(r.dacBytesMissing, 1);
    ASSERT_FALSE(r.notes.empty());
}

TEST(VgmToGym, OtherCommandsAreSkippedAndCounted) {
    VgmBuilder b;
    // Game Gear stereo, a YM2413 write and a 0xB4 write are dropped as skipped commands. 0x94 is a
    // DAC stream command and is counted apart.
    b.cmd({0x4F, 0xFF}).cmd({0x94, 0x00}).cmd({0x51, 0x10, 0x20}).cmd({0xB4, 0x00, 0x01}).cmd({0x52, 0x28, 0x00}).wait(735);
    const auto r = vgmToGym(b.build(), {.raw = true});
    ASSERT_TRUE(r.ok()) << r.errorMessage();
    EXPECT_EQ(hex(r.gym), "01 28 00 00");
    EXPECT_EQ(r.dacStreamCommands, 1);
    EXPECT_EQ(r.skippedCommands, 3);
}

// DAC streams: a bank of ten bytes 0x10..0x19 (two data blocks of five),
// one stream to the YM2612 DAC at 120 Hz (a write every 367.5 samples, two
// per frame) and its start, given as the commands that follow the setup.
struct StreamCase {
    const char* what;
    std::vector<Bytes> commands;  // after setup, data and rate; waits included
    const char* gym;
};

// Six bytes: the code, a stream id and a 32-bit little-endian value, the shape of 0x92.
Bytes le32(std::uint8_t code, std::uint8_t stream, std::uint32_t v) {
    return {code, stream, static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}
// Builds an 11-byte 0x93 start for stream 0: a 32-bit data offset, the mode byte, then the four
// length bytes. The length bytes are taken from a second le32, past its code and stream bytes.
Bytes start(std::uint32_t offset, std::uint8_t mode, std::uint32_t length) {
    Bytes c = le32(0x93, 0, offset);
    const Bytes l = le32(0, 0, length);
    c.push_back(mode);
    c.insert(c.end(), l.begin() + 2, l.end());
    return c;
}
// A 16-bit wait, so counts above 65535 would wrap.
Bytes waitBytes(std::uint32_t samples) { return {0x61, static_cast<std::uint8_t>(samples), static_cast<std::uint8_t>(samples >> 8)}; }

VgmBuilder streamSong(const std::vector<Bytes>& commands, std::uint32_t rate = 120) {
    VgmBuilder b;
    // Two five-byte type-0 blocks make one ten-byte bank, 0x10 to 0x19.
    b.cmd({0x67, 0x66, 0x00, 5, 0, 0, 0, 0x10, 0x11, 0x12, 0x13, 0x14});
    b.cmd({0x67, 0x66, 0x00, 5, 0, 0, 0, 0x15, 0x16, 0x17, 0x18, 0x19});
    // 0x90 binds stream 0 to chip type 0x02, port 0, register 0x2A. 0x91 gives it bank type 0x00
    // with step 1 and base 0.
    b.cmd({0x90, 0x00, 0x02, 0x00, 0x2A}).cmd({0x91, 0x00, 0x00, 0x01, 0x00});
    // At the default 120 Hz a write falls every 44100 / 120 = 367.5 samples.
    const Bytes r = le32(0x92, 0, rate);
    b.data.insert(b.data.end(), r.begin(), r.end());
    for (const auto& c : commands) b.data.insert(b.data.end(), c.begin(), c.end());
    return b;
}

TEST(VgmToGym, DacStreamsBecomeDacWritesInTheFrameOfTheirTime) {
    const std::vector<StreamCase> cases = {
        {"four writes from offset 1, two a frame",
         {start(1, 0x01, 4), waitBytes(735 * 3)},
         "01 2A 11 01 2A 12 00 01 2A 13 01 2A 14 00 00"},
        {"a write due at a command's time comes after it; one due before, before it",
         {start(0, 0x01, 3), waitBytes(368), {0x52, 0x28, 0xF0}, waitBytes(367), {0x52, 0x28, 0x00}, waitBytes(735)},
         "01 2A 10 01 2A 11 01 28 F0 00 01 28 00 01 2A 12 00"},
        {"length in milliseconds: 25 ms at 120 Hz are 3 writes",
         {start(0, 0x02, 25), waitBytes(735 * 2)},
         "01 2A 10 01 2A 11 00 01 2A 12 00"},
        {"to the end of the bank, backwards",
         {start(7, 0x13, 0), waitBytes(735 * 2)},
         "01 2A 19 01 2A 18 00 01 2A 17 00"},
        {"looping until a stop; the offset then stays where the stream stands",
         {start(8, 0x81, 2), waitBytes(735 * 2), {0x94, 0x00}, start(0xFFFFFFFF, 0x01, 1), waitBytes(735)},
         "01 2A 18 01 2A 19 00 01 2A 18 01 2A 19 00 01 2A 18 00"},
        {"0x95 plays a whole data block; stop all ends it",
         {{0x95, 0x00, 0x01, 0x00, 0x00}, waitBytes(735), {0x94, 0xFF}, waitBytes(735)},
         "01 2A 15 01 2A 16 00 00"},
        {"a new start cuts the running one short",
         {start(0, 0x01, 5), waitBytes(400), start(5, 0x01, 1), waitBytes(335)},
         "01 2A 10 01 2A 11 01 2A 15 00"},
        {"the end of the log stops the stream; its last part frame gets its wait",
         {start(0, 0x01, 10), waitBytes(800)},
         "01 2A 10 01 2A 11 00 01 2A 12 00"},
    };
    for (const auto& c : cases) {
        const auto r = vgmToGym(streamSong(c.commands).build(), {.raw = true});
        ASSERT_TRUE(r.ok()) << c.what << ": " << r.errorMessage();
        EXPECT_EQ(hex(r.gym), c.gym) << c.what;
        // No 0x8n commands appear, and no bank byte or other operand equals 0x2A, so every 0x2A
        // byte in the output is a stream write.
        EXPECT_EQ(r.dacWrites, 0) << c.what;
        EXPECT_EQ(r.dacStreamWrites, std::count(r.gym.begin(), r.gym.end(), 0x2A)) << c.what;
    }
}

// DAC bytes only counted: left out of the log but where kyrconv would make
// something else of the log without them (its first command; the first after
// a port-1 write in a frame), and counted.
TEST(VgmToGym, DacBytesCountedAndLeftOutWhereNothingHangsOnThem) {
    // Stream writes fall at 0, 367.5, 735 and 1102.5 samples. The port-1 write at 100 sits between
    // the first two.
    const Bytes song = streamSong({start(0, 0x01, 4), waitBytes(100), {0x53, 0xB6, 0xC0}, waitBytes(735 * 2 - 100)}).build();
    const auto all = vgmToGym(song, {.raw = true});
    EXPECT_EQ(hex(all.gym), "01 2A 10 02 B6 C0 01 2A 11 00 01 2A 12 01 2A 13 00");
    // dacBytes false keeps only the log's first DAC write and the first after the port-1 write in
    // frame 0, 0x10 and 0x11. 0x12 and 0x13 are left out and counted in dacWritesLeftOut, while
    // the waits keep the frame count.
    const auto counted = vgmToGym(song, {.raw = true, .dacStreams = true, .dacBytes = false});
    EXPECT_EQ(hex(counted.gym), "01 2A 10 02 B6 C0 01 2A 11 00 00");
    EXPECT_EQ(counted.dacStreamWrites, 4);
    EXPECT_EQ(counted.dacWritesLeftOut, 2);
    EXPECT_EQ(counted.frames, all.frames);
}

TEST(VgmToGym, DacStreamStepsAndTwoStreamsInTimeOrder) {
    // Step 2 from base 1; a second stream at 60 Hz on port 1, register 0xB6.
    VgmBuilder b = streamSong({{0x91, 0x00, 0x00, 0x02, 0x01}, {0x90, 0x01, 0x02, 0x01, 0xB6}, {0x91, 0x01, 0x00, 0x01, 0x00},
                               le32(0x92, 1, 60), start(0, 0x01, 3), {0x95, 0x01, 0x01, 0x00, 0x00}, waitBytes(735 * 2)});
    const auto r = vgmToGym(b.build(), {.raw = true});
    ASSERT_TRUE(r.ok()) << r.errorMessage();
    // Stream 0, stepping 2 from base 1, reads offsets 1, 3 and 5: 0x11, 0x13 and 0x15 at samples
    // 0, 367.5 and 735. Stream 1 at 60 Hz plays block 1 through 0x95: 0x15 at 0 and 0x16 at 735.
    // At equal times stream 0's write comes first.
    EXPECT_EQ(hex(r.gym), "01 2A 11 02 B6 15 01 2A 13 00 01 2A 15 02 B6 16 00");
    // Without the streams, nothing but the waits.
    const auto off = vgmToGym(b.build(), {.raw = true, .dacStreams = false});
    EXPECT_EQ(hex(off.gym), "00 00");
    // Nine stream commands: the three of streamSong's setup and the six added here. The data
    // blocks are not counted.
    EXPECT_EQ(off.dacStreamCommands, 9);
    ASSERT_FALSE(off.notes.empty());
    EXPECT_NE(off.notes.back().find("skipped"), std::string::npos) << off.notes.back();
}

TEST(VgmToGym, DacStreamsThatCannotPlayAreNamed) {
    // Chip type 0x05 is not the YM2612, and 0x82 sets bit 7 on chip type 2. Bank type 0x01 is not
    // YM2612 PCM, and only blocks 0 and 1 exist for 0x95. Stream 7 is never set up, and a start at
    // offset 8 with length 5 finds only two bytes left.
    const std::vector<std::pair<std::vector<Bytes>, const char*>> cases = {
        {{{0x90, 0x00, 0x05, 0x00, 0x2A}, start(0, 0x01, 2)}, "another chip"},
        {{{0x90, 0x00, 0x82, 0x00, 0x2A}, start(0, 0x01, 2)}, "another chip"},  // the second YM2612
        {{{0x91, 0x00, 0x01, 0x01, 0x00}, start(0, 0x01, 2)}, "data other than YM2612 PCM"},
        {{le32(0x92, 0, 0), start(0, 0x01, 2)}, "rate of 0 Hz"},
        {{le32(0x92, 0, 200000), start(0, 0x01, 2)}, "rate of 0 Hz"},
        {{{0x95, 0x00, 0x02, 0x00, 0x00}}, "data block that is not there"},
        {{{0x95, 0x07, 0x00, 0x00, 0x00}}, "before the stream was set up"},
        {{start(8, 0x01, 5)}, "cut short where their data ended"},
    };
    for (const auto& [commands, named] : cases) {
        std::vector<Bytes> withWait = commands;
        // Three frames of waiting give every playable stream time to run.
        withWait.push_back(waitBytes(735 * 3));
        const auto r = vgmToGym(streamSong(withWait).build(), {.raw = true});
        ASSERT_TRUE(r.ok()) << named << ": " << r.errorMessage();
        const bool found = std::any_of(r.notes.begin(), r.notes.end(), [&](const std::string& n) { return n.find(named) != std::string::npos; });
        EXPECT_TRUE(found) << named;
        EXPECT_LE(r.dacStreamWrites, 2) << named;  // only the two bytes left of the bank, for the cut one
    }
}

TEST(VgmToGym, HeaderLengthNoteOnlyWhenTheFramesDiffer) {
    struct Case {
        std::uint32_t header;
        bool note;
    };
    // The song lasts 2940 samples, four frames. The header total is rounded up to frames and noted
    // only when the result differs: 2939 and 2206 still round to 4, while 2205 gives 3, 2941 gives
    // 5 and 0 gives 0.
    for (const Case c : {Case{735 * 4, false}, Case{735 * 4 - 1, false}, Case{735 * 3 + 1, false}, Case{735 * 3, true},
                         Case{735 * 4 + 1, true}, Case{0, true}}) {
        VgmBuilder b;
        b.cmd({0x52, 0x28, 0x00}).wait(735 * 4);
        // Overrides the sample total the header carries.
        b.totalSamples = c.header;
        const auto r = vgmToGym(b.build());
        ASSERT_TRUE(r.ok()) << r.errorMessage();
        const bool noted = std::any_of(r.notes.begin(), r.notes.end(), [](const std::string& n) { return n.find("the header gives") != std::string::npos; });
        EXPECT_EQ(noted, c.note) << c.header;
    }
}

TEST(VgmToGym, HeaderHoldsTheGd3TitlesAndZerosFromByte256) {
    VgmBuilder b;
    b.gd3 = formatstest::gd3Names("Green Hill Zone", "Sonic the Hedgehog");
    b.cmd({0x52, 0x28, 0x00}).wait(735);
    const auto r = vgmToGym(b.build());
    ASSERT_TRUE(r.ok()) << r.errorMessage();
    // The non-raw output is the fixed header followed by one write and one wait.
    ASSERT_EQ(r.gym.size(), GYM_HEADER_SIZE + 4);
    EXPECT_EQ(std::string(r.gym.begin(), r.gym.begin() + 4), "GYMX");
    // The title field starts at byte 4 and the game field at byte 36; each is read up to its
    // terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.gym[4])), "Green Hill Zone");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.gym[36])), "Sonic the Hedgehog");
    // kyrconv reads from byte 256: comment tail, loop start and packed size must be zero.
    EXPECT_TRUE(std::all_of(r.gym.begin() + 68, r.gym.begin() + GYM_HEADER_SIZE, [](std::uint8_t x) { return x == 0; }));
    EXPECT_EQ(hex(Bytes(r.gym.begin() + GYM_HEADER_SIZE, r.gym.end())), "01 28 00 00");
}

TEST(VgmToGym, LongOrNonAsciiTitlesAreCutToTheField) {
    VgmBuilder b;
    // 30 ASCII bytes and a 3-byte character: the character does not fit in 31 bytes.
    b.gd3 = formatstest::gd3Names(std::string(30, 'x') + "\xE2\x99\xAA", "");
    const auto r = vgmToGym(b.build());
    ASSERT_TRUE(r.ok()) << r.errorMessage();
    // The cut falls on a character boundary, so the three-byte character is dropped whole and byte
    // 34 holds the terminator.
    EXPECT_EQ(r.song, std::string(30, 'x'));
    EXPECT_EQ(r.gym[4 + 30], 0);
    b.gd3 = formatstest::gd3Names(std::string(40, 'y'), "");
    const auto longer = vgmToGym(b.build());
    // ASCII is cut at 31 bytes, leaving the next byte of the field for the zero.
    EXPECT_EQ(longer.song.size(), 31u);
    EXPECT_EQ(longer.gym[4 + 31], 0);
}

TEST(VgmToGym, RefusesOtherChipsByName) {
    struct Case {
        std::size_t field;
        std::uint32_t value;
        const char* named;
    };
    // 0x44 is read because the default 1.60 header reaches 0x80. Bit 30 on a clock marks a second
    // chip, and bits 31 and 30 together on the SN76489 clock name a T6W28. Each refusal must name
    // the chip and leave no output.
    const std::vector<Case> cases = {
        {0x30, 3579545, "YM2151"},
        {0x10, 3579545, "YM2413"},
        {0x44, 4000000, "YM2203"},
        {0x2C, 7670453 | 0x40000000u, "second YM2612"},
        {0x0C, 3579545 | 0x40000000u, "second SN76489"},
        {0x0C, 3579545 | 0xC0000000u, "T6W28"},
        {0x70, 23011361, "PWM"},
    };
    for (const auto& c : cases) {
        VgmBuilder b;
        b.set(c.field, c.value).wait(735);
        const auto r = vgmToGym(b.build());
        EXPECT_FALSE(r.ok()) << c.named;
        EXPECT_NE(r.errorMessage().find(c.named), std::string::npos) << r.errorMessage();
        EXPECT_TRUE(r.gym.empty());
    }
    VgmBuilder none;
    none.fields.clear();
    // With no clocks at all, the message says neither chip is declared.
    EXPECT_NE(vgmToGym(none.build()).errorMessage().find("neither"), std::string::npos);

    // A YM3438 (the YM2612 variant bit) and a PSG-only log are fine.
    VgmBuilder variant;
    // Bit 31 alone on the YM2612 clock is the variant flag, and the file is accepted.
    variant.set(0x2C, 7670453 | 0x80000000u).wait(735);
    EXPECT_TRUE(vgmToGym(variant.build()).ok());
    VgmBuilder psgOnly;
    psgOnly.fields = {{0x0C, 3579545}};
    psgOnly.cmd({0x50, 0x9F}).wait(735);
    EXPECT_TRUE(vgmToGym(psgOnly.build()).ok());
}

TEST(VgmToGym, OldVersionsUseTheirOwnLayout) {
    // 1.00: no data offset; the clock at 0x10 is the YM2612's.
    VgmBuilder b;
    b.version = 0x100;
    b.headerSize = 0x40;
    // Replaces the defaults, so the log declares only the clock at 0x10.
    b.fields = {{0x10, 7670453}};
    b.cmd({0x52, 0x22, 0x08}).wait(735);
    const auto r = vgmToGym(b.build(), {.raw = true});
    ASSERT_TRUE(r.ok()) << r.errorMessage();
    EXPECT_EQ(hex(r.gym), "01 22 08 00");
    // From 1.10 on it is a YM2413's.
    b.version = 0x110;
    EXPECT_NE(vgmToGym(b.build()).errorMessage().find("YM2413"), std::string::npos);
}

// loopFrame is the loop's sample position divided by 735 and rounded down, so 7350 and 8084 both
// give 10.
TEST(VgmToGym, LoopFrameAndItsFrameInKyrconvsStream) {
    struct Case {
        std::uint32_t leadingSamples;  // before the first write
        std::uint32_t loopAt;          // samples
        std::int64_t loopFrame;
        std::int64_t streamFrame;
    };
    // kyrconv folds the zero header tail and the leading waits into one
    // frame and puts two empty frames first: the first GYM frame with a
    // command is stream frame 3.
    for (const Case c : {Case{0, 735 * 10, 10, 13}, Case{0, 735 * 10 + 734, 10, 13}, Case{735 * 4, 735 * 10, 10, 9},
                         Case{0, 0, 0, 3}}) {
        VgmBuilder b;
        b.wait(c.leadingSamples).cmd({0x52, 0x28, 0x00});
        // markLoop records the current data size, so the loop starts at the second write, after
        // the leading and pre-loop waits.
        b.wait(c.loopAt - c.leadingSamples).markLoop(735 * 5);
        b.cmd({0x52, 0x28, 0xF0}).wait(735 * 5);
        const auto r = vgmToGym(b.build());
        ASSERT_TRUE(r.ok()) << r.errorMessage();
        ASSERT_TRUE(r.loopFrame);
        EXPECT_EQ(*r.loopFrame, c.loopFrame);
        ASSERT_TRUE(r.kyrconvLoopFrame);
        // kyrconv's frame is loopFrame less the frame of the first write plus 3: 10 − 0 + 3 = 13,
        // and with four leading frames 10 − 4 + 3 = 9.
        EXPECT_EQ(*r.kyrconvLoopFrame, c.streamFrame);
    }
    // A loop offset without loop samples is no loop (players treat it so).
    VgmBuilder noLength;
    // markLoop(0) sets an offset with zero loop samples.
    noLength.wait(735).markLoop(0);
    noLength.wait(735);
    EXPECT_FALSE(vgmToGym(noLength.build()).loopFrame);
    // A loop offset into the middle of a command names no frame.
    VgmBuilder inside;
    inside.cmd({0x52, 0x28, 0x00});
    // Offset 1 points at the register operand of the first write, not at a command start, so no
    // frame is named and a note is left.
    inside.loopAt = 1;
    inside.loopSamples = 735;
    inside.wait(735);
    const auto r = vgmToGym(inside.build());
    EXPECT_FALSE(r.loopFrame);
    EXPECT_FALSE(r.notes.empty());
}

TEST(VgmToGym, CompressedInputConvertsLikePlain) {
    VgmBuilder b;
    b.gd3 = formatstest::gd3Names("Packed", "");
    // 200 passes of a YM2612 write, a PSG write and a 300-sample wait give 60000 samples, rounded
    // up to 82 frames.
    for (int i = 0; i < 200; ++i) b.cmd({0x52, 0x28, i & 0x07}).cmd({0x50, 0x80 | (i & 0x0F)}).wait(300);
    const Bytes plain = b.build();
    const auto a = vgmToGym(plain);
    const auto z = vgmToGym(formatstest::gzipBytes(plain));
    ASSERT_TRUE(a.ok() && z.ok()) << a.errorMessage() << z.errorMessage();
    // compressed reports that the input was gzip, and the output must match the plain conversion
    // byte for byte.
    EXPECT_TRUE(z.compressed);
    EXPECT_EQ(a.gym, z.gym);
    EXPECT_EQ(a.frames, (200 * 300 + 734) / 735);
}

// Each refusal in the words vgm2gym prints behind the input's name.
TEST(VgmToGym, RefusalsInTheirOwnWords) {
    using kyrformats::VgmToGymError;
    VgmBuilder badCommand;
    // Data starts at 0x80. The write fills 0x80 to 0x82 and the 735 wait is one 3-byte 0x61 at
    // 0x83, so the bad 0x00 sits at 0x86.
    badCommand.cmd({0x52, 0x28, 0x00}).wait(735).cmd({0x00});
    badCommand.endCommand = false;
    VgmBuilder manyChips;
    // The message lists the chips in its own fixed order, not the order in which they were set.
    manyChips.set(0x30, 3579545).set(0x10, 3579545).set(0x2C, 7670453 | 0x40000000u).wait(735);
    VgmBuilder noChips;
    noChips.fields.clear();
    struct Case {
        Bytes file;
        VgmToGymError error;
        const char* text;
    };
    // The gzip magic and method followed by one byte fail to inflate. A gzip of the bare signature
    // inflates but then fails as a VGM, reported without the decompress prefix.
    const std::vector<Case> cases = {
        {bytes({0x1F, 0x8B, 0x08, 0x00, 0x01}), VgmToGymError::cannotDecompress,
         "cannot decompress: the compressed data is cut off"},
        {formatstest::gzipBytes(bytes({'V', 'g', 'm', ' '})), VgmToGymError::unreadableVgm, "the VGM header is cut off"},
        {bytes({'G', 'Y', 'M', 'X'}), VgmToGymError::unreadableVgm, "not a VGM file (no \"Vgm \" signature)"},
        {badCommand.build(), VgmToGymError::unreadableVgm, "unknown VGM command 0x00 at offset 0x86"},
        {manyChips.build(), VgmToGymError::otherChips,
         "the VGM uses a YM2413, second YM2612 and YM2151; a GYM holds only one YM2612 and one SN76489"},
        {noChips.build(), VgmToGymError::noChips, "the VGM declares neither a YM2612 nor an SN76489"},
    };
    for (const auto& c : cases) {
        const auto r = vgmToGym(c.file);
        EXPECT_EQ(r.error, c.error) << c.text;
        EXPECT_EQ(r.errorMessage(), c.text);
        EXPECT_TRUE(r.gym.empty()) << c.text;
    }
    // A GYM of 256 MiB takes more than a test should build.
    kyrformats::VgmToGymErrorDetail tooLarge;
    tooLarge.limit = std::size_t{256} << 20;
    EXPECT_EQ(kyrformats::vgmToGymErrorMessage(VgmToGymError::gymTooLarge, tooLarge), "the GYM would exceed 256 MiB");
}

TEST(VgmToGym, BrokenInputGivesAnErrorAndNoGym) {
    VgmBuilder b;
    b.cmd({0x52, 0x28, 0x00}).wait(735).cmd({0x00});
    b.endCommand = false;
    auto r = vgmToGym(b.build());
    EXPECT_NE(r.errorMessage().find("unknown VGM command"), std::string::npos) << r.errorMessage();
    EXPECT_TRUE(r.gym.empty());

    // These bytes begin like a gzip member, so they go to the inflater and fail there.
    const Bytes notGzip = bytes({0x1F, 0x8B, 0x08, 0x00, 0x01});
    r = vgmToGym(notGzip);
    EXPECT_NE(r.errorMessage().find("cannot decompress"), std::string::npos) << r.errorMessage();

    // Every cut of a valid file converts or fails cleanly.
    VgmBuilder whole;
    whole.gd3 = formatstest::gd3Names("Song", "Game");
    // One cmd call may hold several commands: a two-byte data block, a 0x81 DAC read, a YM2612
    // write and a PSG write.
    whole.cmd({0x67, 0x66, 0x00, 2, 0, 0, 0, 1, 2}).cmd({0x81, 0x52, 0x28, 0xF0, 0x50, 0x9F}).wait(1000).cmd({0x53, 0x30, 0x01});
    // A complete stream setup: chip, bank and a rate of 0x1F40, 8000 Hz.
    whole.cmd({0x90, 0x00, 0x02, 0x00, 0x2A, 0x91, 0x00, 0x00, 0x01, 0x00, 0x92, 0x00, 0x40, 0x1F, 0x00, 0x00});
    // A 0x93 start with mode 0x83 and length 0, then a 0x95 on block 0, so cuts can land inside
    // each kind of stream command.
    whole.cmd({0x93, 0x00, 0x00, 0x00, 0x00, 0x00, 0x83, 0x00, 0x00, 0x00, 0x00, 0x95, 0x00, 0x00, 0x00, 0x01}).wait(2000);
    const Bytes full = whole.build();
    // Tries every prefix, from empty to one byte short. A prefix may convert, but a failing one
    // must return no GYM.
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        const auto part = vgmToGym(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)));
        if (!part.ok()) {
            EXPECT_TRUE(part.gym.empty());
        }
    }
}

}  // namespace
