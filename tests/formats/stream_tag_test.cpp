// Tagging KYR streams: header strings and a loop point by the frame rules.
#include <gtest/gtest.h>

#include "kyr/stream_format.hpp"
#include "kyrformats/stream_tag.hpp"
#include "kyrplayer/module_file.hpp"
#include "kyrplayer/replay.hpp"
#include "kyrplayer/stream.hpp"
#include "kyrplayer/verify.hpp"
#include "test_support.hpp"

namespace {

using kyrformats::TagRequest;
using kyrformats::tagStream;
using kyrtest::Bytes;
using kyrtest::bytes;
using kyrtest::hex;

// Sets only the loop frame and leaves the header strings as constructed, so those strings are not
// changed.
TagRequest loopAt(std::int64_t frame) {
    TagRequest r;
    r.loopFrame = frame;
    return r;
}

// The items behind the header.
Bytes items(const Bytes& stream) {
    // itemsOffset skips the magic and the three terminated strings. The tests apply this only to
    // tagged output, which always has a header.
    const auto h = kyr::findStreamHeader(stream);
    return Bytes(stream.begin() + static_cast<std::ptrdiff_t>(h.itemsOffset), stream.end());
}

// What the frame rules make of a stream, apart from its loop points.
struct Reading {
    std::int64_t frames;
    // One entry per register write, ordered as the player reads them.
    std::vector<std::tuple<std::int64_t, int, int, int>> writes;  // frame, chip, register, value
};
// Flattens what the player sees into frame count and writes, leaving loop points out. A retagged
// stream must match its input here even when a loop mark is moved or an empty run is re-encoded.
Reading reading(const Bytes& stream) {
    const auto s = kyrplayer::readStream(stream);
    Reading r{s.frameCount, {}};
    for (const auto& f : s.frames) {
        for (const auto& w : s.frameWrites(f)) r.writes.emplace_back(f.number, w.chip, w.reg, w.value);
    }
    return r;
}

TEST(StreamTag, AddsAHeaderAndKeepsTheItems) {
    // No header here. The frames are 0 and 1 (each closed by FF), 2 ("A4 22 A0 8F FD 28 F0"), and
    // 3 ("FB", closed by the end), which gives the expected count of 4.
    const Bytes stream = bytes({0xFF, 0xFF, 0xA4, 0x22, 0xA0, 0x8F, 0xFD, 0x28, 0xF0, 0xFF, 0xFB});
    TagRequest request;
    request.strings = {std::string("Title"), std::string("Me"), std::nullopt};
    const auto r = tagStream(stream, request);
    ASSERT_TRUE(r.ok()) << r.errorMessage();
    // A missing string is written as an empty one, a lone terminator, and the headerless items
    // follow unchanged.
    EXPECT_EQ(hex(r.stream), hex(bytes({'K', 'Y', 'R', 'D', 'T', 'i', 't', 'l', 'e', 0, 'M', 'e', 0, 0})) + " " + hex(stream));
    EXPECT_EQ(r.frameCount, 4);
}

TEST(StreamTag, ReplacesSomeStringsAndKeepsTheOthers) {
    const Bytes stream = bytes({'K', 'Y', 'R', 'D', 'o', 'l', 'd', 0, 'a', 0, 'c', 0, 0xFF, 0x28, 0xF0});
    TagRequest request;
    request.strings[kyrformats::AUTHOR] = "new author";
    const auto r = tagStream(stream, request);
    ASSERT_TRUE(r.ok()) << r.errorMessage();
    const auto s = kyrplayer::readStream(r.stream);
    // Only the author is given, so "old" and "c" are copied from the existing header.
    EXPECT_EQ(s.headerStrings, (std::vector<std::string>{"old", "new author", "c"}));
    EXPECT_EQ(hex(items(r.stream)), "FF 28 F0");

    // The same request is reused: empty strings now replace all three rather than keeping them.
    request.strings[kyrformats::TITLE] = "";
    request.strings[kyrformats::COMMENT] = "";
    request.strings[kyrformats::AUTHOR] = "";
    const auto empty = tagStream(stream, request);
    EXPECT_EQ(hex(empty.stream), "4B 59 52 44 00 00 00 FF 28 F0");  // magic and three terminators
}

TEST(StreamTag, RefusesWhatItCannotWriteInItsOwnWords) {
    using kyrformats::TagError;
    TagRequest zero;
    // The length argument is needed because the plain char-pointer constructor would stop at the
    // zero byte.
    zero.strings[0] = std::string("a\0b", 3);
    struct Case {
        Bytes stream;
        TagRequest request;
        TagError error;
        const char* text;  // kyrtag prints it behind the input's name
    };
    const std::vector<Case> cases = {
        {bytes({'K', 'Y', 'R', 'D', 'x', 0, 'y'}), {}, TagError::unterminatedHeader,
         "the stream starts with \"KYRD\" but its three header strings run to the end of the file"},
        {bytes({0xFF}), zero, TagError::zeroInString, "a header string cannot hold a zero byte"},
        {bytes({0xFF}), loopAt(-1), TagError::negativeLoopFrame, "the loop frame cannot be negative"},
        {bytes({0xFF, 0xFF, 0xFB}), loopAt(3), TagError::noSuchFrame, "the stream has frames 0 to 2; no frame 3"},
        {bytes({0xFE, 0x05}), loopAt(700), TagError::noSuchFrame, "the stream has frames 0 to 8; no frame 700"},
    };
    for (const auto& c : cases) {
        const auto r = tagStream(c.stream, c.request);
        EXPECT_EQ(r.error, c.error) << c.text;
        EXPECT_EQ(r.errorMessage(), c.text);
        EXPECT_TRUE(r.stream.empty()) << c.text;
    }
}

TEST(StreamTag, LoopPointLandsInTheAskedFrame) {
    // Frames: 0 = "28 00", 1 = "FD 28 F0" closed by FE 00, which adds the
    // empty frames 2 and 3; 4 = "A4 22 A0 69"; 5 = "FB", closed by the end.
    const Bytes stream = bytes({0x28, 0x00, 0xFF, 0xFD, 0x28, 0xF0, 0xFE, 0x00, 0xA4, 0x22, 0xA0, 0x69, 0xFF, 0xFB});
    struct Case {
        std::int64_t frame;
        const char* items;
        bool split;
    };
    // The FA mark goes at the start of the asked frame's items. Frames 2 and 3 lie inside the FE
    // 00 run, so that run is rewritten as single FF closes with FA between them, and splitEmptyRun
    // reports it.
    const std::vector<Case> cases = {
        {0, "FA 28 00 FF FD 28 F0 FE 00 A4 22 A0 69 FF FB", false},
        {1, "28 00 FF FA FD 28 F0 FE 00 A4 22 A0 69 FF FB", false},
        {2, "28 00 FF FD 28 F0 FF FA FF FF A4 22 A0 69 FF FB", true},
        {3, "28 00 FF FD 28 F0 FF FF FA FF A4 22 A0 69 FF FB", true},
        {4, "28 00 FF FD 28 F0 FE 00 FA A4 22 A0 69 FF FB", false},
        {5, "28 00 FF FD 28 F0 FE 00 A4 22 A0 69 FF FA FB", false},
    };
    // Taken once from the untagged stream. Every case must keep these frames and writes, so the
    // loop point is the only change.
    const Reading before = reading(stream);
    ASSERT_EQ(before.frames, 6);
    for (const auto& c : cases) {
        const auto r = tagStream(stream, loopAt(c.frame));
        ASSERT_TRUE(r.ok()) << r.errorMessage();
        EXPECT_EQ(hex(items(r.stream)), c.items) << "frame " << c.frame;
        EXPECT_EQ(r.splitEmptyRun, c.split) << "frame " << c.frame;
        const auto after = kyrplayer::readStream(r.stream);
        EXPECT_EQ(after.loopPoints, std::vector<std::int64_t>{c.frame});
        const Reading now = reading(r.stream);
        EXPECT_EQ(now.frames, before.frames);
        EXPECT_EQ(now.writes, before.writes);
    }
}

TEST(StreamTag, LongEmptyRunsSplitIntoRunsAgain) {
    // FE FF: frame 0 closed, then 257 empty frames (1..257), then frame 258 at the end.
    const Bytes stream = bytes({0x28, 0x00, 0xFE, 0xFF});
    // Covers both edges of the 257-frame run and the frames just outside it: 1 and 257 are its
    // ends, and 258 is the final frame.
    for (const std::int64_t frame : {1, 2, 3, 100, 255, 256, 257, 258}) {
        const auto r = tagStream(stream, loopAt(frame));
        ASSERT_TRUE(r.ok()) << r.errorMessage();
        const auto s = kyrplayer::readStream(r.stream);
        EXPECT_EQ(s.frameCount, 259) << frame;
        EXPECT_EQ(s.loopPoints, std::vector<std::int64_t>{frame});
        // A 9-byte bound is only reachable if the run on each side of the mark stays an FE run.
        EXPECT_LE(items(r.stream).size(), 9u) << hex(items(r.stream));  // runs, never hundreds of FF
    }
}

TEST(StreamTag, ANewLoopPointReplacesTheOldOnes) {
    // Loop points in frames 1 and 2; 0xFA as a register value is no loop point.
    const Bytes stream = bytes({0x30, 0xFA, 0xFF, 0xFA, 0xFF, 0x28, 0xF0, 0xFA, 0xFF});
    const auto r = tagStream(stream, loopAt(3));
    ASSERT_TRUE(r.ok()) << r.errorMessage();
    // Both old marks are dropped, and the new FA ends the items because frame 3 is the empty frame
    // closed by the end of the stream.
    EXPECT_EQ(hex(items(r.stream)), "30 FA FF FF 28 F0 FF FA");
    EXPECT_EQ(r.removedLoopPoints, (std::vector<std::int64_t>{1, 2}));
    // Without a loop frame the loop points stay.
    EXPECT_EQ(hex(items(tagStream(stream, {}).stream)), hex(stream));
}

TEST(StreamTag, InvalidAndCutItemsAreCopiedAsTheyAre) {
    const Bytes stream = bytes({0x20, 0xFF, 0xB4, 0xFF, 0xA4});  // invalid codes, then a register without value
    const auto r = tagStream(stream, loopAt(2));
    ASSERT_TRUE(r.ok()) << r.errorMessage();
    // Frame 2 is the cut A4 item, and FA goes before it with the bytes kept as they are.
    EXPECT_EQ(hex(items(r.stream)), "20 FF B4 FF FA A4");
    const auto cut = tagStream(bytes({0xFF, 0xFE}), loopAt(1));
    ASSERT_TRUE(cut.ok()) << cut.errorMessage();
    // The FE has no count byte, yet frame 1 still exists, so FA goes before it.
    EXPECT_EQ(hex(items(cut.stream)), "FF FA FE");
}

TEST(StreamTag, TheTaggedStreamCompilesWithStringsAndLoopMark) {
    // Eight frames of a note on channel 0 and one on channel 4, looped at frame 5.
    Bytes stream = {0xFF, 0xFF};
    for (int f = 0; f < 8; ++f) {
        // The value byte grows with f so that every frame writes different data.
        stream.insert(stream.end(), {0xA4, static_cast<std::uint8_t>(0x22), 0xA0, static_cast<std::uint8_t>(0x60 + f), 0x28, 0xF0});
        stream.insert(stream.end(), {0xFD, 0xA5, 0x1A, 0xA1, static_cast<std::uint8_t>(0x10 + f), 0x28, 0xF1, 0xFF});
    }
    // Two empty frames come first, so the notes fill stream frames 2 to 9 and FB ends frame 10.
    stream.push_back(0xFB);
    TagRequest request = loopAt(5);
    request.strings = {std::string("Song"), std::string("Author"), std::string("Comment")};
    const auto tagged = tagStream(stream, request);
    ASSERT_TRUE(tagged.ok()) << tagged.errorMessage();

    kyrtest::ScratchDir dir;
    kyrtest::writeFile(dir / "song.kyr", tagged.stream);
    // The packer runs in the scratch directory and is expected to write song.kyc next to its
    // input.
    const auto run = kyrtest::runProgram(KYRPAK_EXE, {"song.kyr"}, dir.path());
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    const Bytes module = kyrtest::readFile(dir / "song.kyc");
    const auto m = kyrplayer::readModule(module);
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(m.headerStrings, (std::vector<std::string>{"Song", "Author", "Comment"}));
    const auto report = kyrplayer::verifyModule(module, tagged.stream);
    EXPECT_TRUE(report.ok()) << report.firstProblem();
    // Module frame j + 1 carries stream frame j: the loop mark stands before module frame 6.
    for (int ch = 0; ch < 6; ++ch) {
        const auto replay = kyrplayer::replayChannel(m.channelCode(ch), ch);
        ASSERT_FALSE(replay.error) << replay.error->message;
        std::vector<std::size_t> marks;
        for (std::size_t i = 0; i < replay.frames.size(); ++i) {
            if (replay.frames[i].loopMarks > 0) marks.push_back(i);
        }
        // Every channel must carry the marks at module frames 1 and 6, where 6 is loop frame 5
        // shifted by one.
        EXPECT_EQ(marks, (std::vector<std::size_t>{1, 6})) << "channel " << ch;
    }
}

}  // namespace
