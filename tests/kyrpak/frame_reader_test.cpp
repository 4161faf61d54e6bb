#include "kyrpak/frame_reader.hpp"

#include <gtest/gtest.h>

#include <string>

#include "test_support.hpp"

namespace {

using namespace kyrpak;
using namespace kyr;
using kyrtest::bytes;
using kyrtest::Bytes;

// One reading of a stream for one channel, frame by frame.
struct Reading {
    explicit Reading(Bytes stream, int channelIndex = 0)
        : input(std::move(stream)), reader(input, console), state(channelIndex) {}

    void frame() { readFrame(state, reader, stats, console); }
    std::int32_t reg(int chip, int r) const { return state.regImage[chip][r]; }
    bool changed(int chip, int r) const { return state.regChanged[chip][r]; }

    Bytes input;
    StringConsole console;
    Statistics stats;
    BlockReader reader;
    FrameReaderState state;
};

TEST(FrameReader, FreshStateForEachChannel) {
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        const FrameReaderState s(channel);
        EXPECT_EQ(s.chip, channel / 3);
        EXPECT_EQ(s.chan, channel % 3);
        EXPECT_EQ(s.regImage[1][0xB3], NEVER_WRITTEN);
        EXPECT_FALSE(s.loopPending);
    }
    EXPECT_THROW(FrameReaderState(6), std::out_of_range);
    EXPECT_THROW(FrameReaderState(-1), std::out_of_range);
}

TEST(FrameReader, WritesSetChangeFlagsAndDuplicatesAreCounted) {
    Reading r(bytes({0x30, 0x00, 0x31, 0x05, 0x31, 0x05, 0x31, 0x06, 0xFF, 0x31, 0x06, 0x10, 0x07, 0xFF}));
    r.frame();
    EXPECT_EQ(r.reg(0, 0x30), 0);  // a first write of 0 is a change: the image held -1
    EXPECT_TRUE(r.changed(0, 0x30));
    EXPECT_EQ(r.reg(0, 0x31), 6);  // the later write of the frame holds
    EXPECT_EQ(r.stats.dupsKilled, 1);

    r.state.regChanged = {};  // the encoder takes the changes
    r.frame();
    EXPECT_EQ(r.stats.dupsKilled, 2);
    EXPECT_FALSE(r.changed(0, 0x31));  // a repeated value sets no flag
    EXPECT_TRUE(r.changed(0, 0x10));   // 0x10..0x1F are register numbers
    EXPECT_EQ(r.reg(0, 0x10), 7);
    EXPECT_EQ(r.reader.eofState(), -1);
}

TEST(FrameReader, EveryFrameStartsOnChip0) {
    Reading r(bytes({0xFD, 0x30, 0x01, 0xFC, 0x34, 0x02, 0xFD, 0xFF, 0x30, 0x03, 0xFF}));
    r.frame();
    EXPECT_EQ(r.reg(1, 0x30), 1);
    EXPECT_EQ(r.reg(0, 0x34), 2);
    EXPECT_EQ(r.state.chipSelect, 1);
    r.frame();
    EXPECT_EQ(r.reg(0, 0x30), 3);
    EXPECT_EQ(r.reg(1, 0x30), 1);
}

TEST(FrameReader, KeyEventsReachOnlyTheAddressedChannel) {
    const struct {
        const char* name;
        Bytes frame;
        int channel;  // the only channel that sees the event, or -1
        bool keyOn;
        bool keyOff;
        std::string message;  // printed in that channel's reading, frame number 7
    } cases[] = {
        {"on chip 0 channel 1", bytes({0x28, 0xF1}), 1, true, false, ""},
        {"on chip 1 channel 2", bytes({0xFD, 0x28, 0xF2}), 5, true, false, ""},
        {"off channel 0", bytes({0x28, 0x00}), 0, false, true, ""},
        {"bits 2-3 ignored", bytes({0x28, 0xFC}), 0, true, false, ""},
        {"off and on", bytes({0x28, 0x01, 0x28, 0xF1}), 1, true, true, ""},
        {"channel 3 of a chip", bytes({0x28, 0x03}), -1, false, false, ""},
        {"bad mask, channel 3", bytes({0x28, 0x53}), -1, false, false, ""},
        {"bad mask", bytes({0x28, 0x50}), 0, false, false, "frame=7 bad key mask!\n"},
        {"chip 0 after chip 1", bytes({0xFD, 0xFC, 0x28, 0x02}), 2, false, true, ""},
    };
    for (const auto& c : cases) {
        for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
            Bytes stream = c.frame;
            stream.push_back(0xFF);
            Reading r(stream, channel);
            r.state.frameNumber = 7;
            r.frame();
            const bool addressed = channel == c.channel;
            SCOPED_TRACE(std::string(c.name) + ", channel " + std::to_string(channel));
            EXPECT_EQ(r.state.keyOn, addressed && c.keyOn);
            EXPECT_EQ(r.state.keyOff, addressed && c.keyOff);
            EXPECT_EQ(r.console.out, addressed ? c.message : "");
            EXPECT_EQ(r.reg(0, 0x28), NEVER_WRITTEN);  // key events are not register state
        }
    }
}

TEST(FrameReader, KeyEventsLastOneFrame) {
    Reading r(bytes({0x28, 0xF0, 0xFF, 0xFF}));
    r.frame();
    EXPECT_TRUE(r.state.keyOn);
    r.frame();
    EXPECT_FALSE(r.state.keyOn);
    EXPECT_FALSE(r.state.keyOff);
}

TEST(FrameReader, InvalidBytesAreReportedAndSkippedAlone) {
    const struct {
        int code;
        const char* message;
    } cases[] = {
        {0x20, "frame=1234 $20..$27 in stream! 32\n"},  {0x27, "frame=1234 $20..$27 in stream! 39\n"},
        {0x29, "frame=1234 $29..$2f in stream! 41\n"},  {0x2F, "frame=1234 $29..$2f in stream! 47\n"},
        {0xB4, "frame=1234 $b4..$f9 in stream! 180\n"}, {0xF9, "frame=1234 $b4..$f9 in stream! 249\n"},
    };
    for (const auto& c : cases) {
        // The byte after the invalid one is a code byte again, not its value.
        Reading r(bytes({c.code, 0x30, 0x05, 0xFF}));
        r.state.frameNumber = 1234;
        r.frame();
        EXPECT_EQ(r.console.out, c.message);
        EXPECT_EQ(r.reg(0, 0x30), 5) << c.message;
        EXPECT_EQ(r.reader.eofState(), -1);
    }
}

TEST(FrameReader, EmptyFrameRunEndsTheFrameAndOwesEmptyFrames) {
    for (const int n : {0x00, 0x01, 0xFF}) {
        Reading r(bytes({0x30, 0x01, 0xFE, n, 0x30, 0x02, 0xFF}));
        r.frame();
        EXPECT_EQ(r.reg(0, 0x30), 1);
        for (int i = 0; i < n + 2; ++i) {
            r.state.chipSelect = 1;  // an owed empty frame also starts on chip 0
            r.state.keyOn = true;
            r.frame();
            ASSERT_EQ(r.reg(0, 0x30), 1) << "n=" << n << " empty frame " << i;
            EXPECT_EQ(r.state.chipSelect, 0);
            EXPECT_FALSE(r.state.keyOn);
        }
        r.frame();
        EXPECT_EQ(r.reg(0, 0x30), 2) << "n=" << n;
        EXPECT_EQ(r.reader.eofState(), -1);
    }
}

TEST(FrameReader, LoopPointAndStreamEndInsideAFrame) {
    Reading r(bytes({0x30, 0x01, 0xFA, 0xFB, 0x34, 0x02, 0xFF, 0xFB, 0x38, 0x03}));
    r.frame();
    EXPECT_TRUE(r.state.loopPending);
    EXPECT_EQ(r.reg(0, 0x30), 1);
    EXPECT_EQ(r.reg(0, 0x34), 2);  // 0xFB did not end the frame
    r.state.loopPending = false;
    r.frame();  // 0xFB at a frame start is passed over as well
    EXPECT_FALSE(r.state.loopPending);
    EXPECT_EQ(r.reg(0, 0x38), 3);
    EXPECT_EQ(r.reader.eofState(), 0);  // the end of the input closed this last frame
    EXPECT_EQ(r.console.out, "");
}

TEST(FrameReader, EndOfInput) {
    const struct {
        const char* name;
        Bytes stream;
        std::int32_t reg30;  // value of register 0x30 after the last frame
    } cases[] = {
        {"empty input", bytes({}), NEVER_WRITTEN},
        {"no final frame end", bytes({0x30, 0x05}), 5},
        {"inside a register pair", bytes({0x30, 0x05, 0x34}), 5},
        {"inside a pair after a frame end", bytes({0x30, 0x05, 0xFF, 0x30}), 5},
        {"inside a key pair", bytes({0x30, 0x05, 0x28}), 5},
        {"right behind an empty-frame run", bytes({0x30, 0x05, 0xFE}), 5},
        {"right after a frame end", bytes({0x30, 0x05, 0xFF}), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reading r(c.stream);
        int frames = 0;
        do {
            r.frame();
            ++frames;
            ASSERT_LE(frames, 3);
        } while (r.reader.eofState() != 0);
        EXPECT_EQ(r.reg(0, 0x30), c.reg30);
        EXPECT_EQ(r.reg(0, 0x34), NEVER_WRITTEN);  // a half pair is not applied
        EXPECT_FALSE(r.state.keyOff);                // a cut-off key value would read as a key-off
        EXPECT_EQ(r.state.emptyFramesLeft, 0);     // the owed frames never come
        EXPECT_EQ(r.console.out, "");              // nothing was read beyond the first end read
    }
}

}  // namespace
