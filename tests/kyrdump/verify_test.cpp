// Verification of modules against their streams: the compiler's own output
// passes, and every break of the encoder's timing is caught where it happens.
#include <gtest/gtest.h>

#include <functional>

#include "kyr/module_format.hpp"
#include "kyrdump_fixtures.hpp"
#include "kyrplayer/module_file.hpp"
#include "kyrplayer/verify.hpp"

using kyrdumptest::compileModule;
using kyrtest::bytes;
using kyrtest::Bytes;

namespace {

// A module with `channel0` as channel 0's code and the code of a silent
// channel for the others.
Bytes moduleWithChannel0(const Bytes& channel0, const Bytes& silent = bytes({0x00, 0x7E, 0xFC, 0x7F})) {
    // Channel 0 gets its own size and the five others the silent code's size. The codes follow the
    // header back to back in channel order, so each offset is the header end plus the sizes before
    // it.
    std::array<std::int32_t, kyr::CHANNEL_COUNT> sizes{};
    sizes.fill(static_cast<std::int32_t>(silent.size()));
    sizes[0] = static_cast<std::int32_t>(channel0.size());
    Bytes module = kyr::moduleHeader(*kyr::channelOffsets(3, sizes), {});
    module.insert(module.end(), channel0.begin(), channel0.end());
    for (int c = 1; c < kyr::CHANNEL_COUNT; ++c) module.insert(module.end(), silent.begin(), silent.end());
    return module;
}

TEST(VerifyModule, CompiledExampleMatches) {
    // Frames: A4 22 A0 69 | 80 1F 28 F0 | (empty) | FB, the end of the input.
    const Bytes stream = bytes({0xA4, 0x22, 0xA0, 0x69, 0xFF, 0x80, 0x1F, 0x28, 0xF0, 0xFF, 0xFF, 0xFB});
    const Bytes module = compileModule(stream);
    // Stream frame n's frequency and key land in module frame n + 1, and stream frame n + 1's
    // envelope write joins them: module frame 1 holds A4, A0 and 80=1F, frame 2 keys the channel
    // off and on, and the leading empty frame turns 4 stream frames into 5.
    EXPECT_EQ(module, moduleWithChannel0(bytes({0x00, 0x7E, 0x03, 0x22, 0x69, 0x80, 0x1F, 0x80, 0xFE, 0x7F})));
    const auto report = kyrplayer::verifyModule(module, stream);
    EXPECT_TRUE(report.ok()) << report.firstProblem();
    // streamFrames counts the stream's frames; the channel's count is one higher because of its
    // leading empty frame.
    EXPECT_EQ(report.streamFrames, 4);
    EXPECT_EQ(report.channels[0].frames, 5);
    EXPECT_EQ(report.channels[0].loopMarks, 1);
}

TEST(VerifyModule, CatchesEveryBreakOfTheTiming) {
    const Bytes example = bytes({0xA4, 0x22, 0xA0, 0x69, 0xFF, 0x80, 0x1F, 0x28, 0xF0, 0xFF, 0xFF, 0xFB});
    // Frame 1 keys the channel on and off: the chip ends it silent.
    const Bytes onThenOff = bytes({0xA4, 0x22, 0xA0, 0x69, 0xFF, 0x28, 0xF0, 0x28, 0x00, 0xFF, 0xFF, 0xFB});
    // Loop point in frame 1, where the envelope register changes: it may not go out early.
    const Bytes looped = bytes({0xA4, 0x22, 0xA0, 0x69, 0xFF, 0xFA, 0x80, 0x1F, 0xFF, 0xFF});
    // What the compiler writes for a channel the stream leaves silent.
    const Bytes exampleSilent = bytes({0x00, 0x7E, 0xFC, 0x7F});
    // Silent channels carry the stream's loop marks too, so the looped cases need a silent code
    // with a second loop mark.
    const Bytes loopedSilent = bytes({0x00, 0x7E, 0x00, 0x7E, 0xFD, 0x7F});
    struct Case {
        const char* what;
        // A reference to one of the streams above, so the loop below can tell the looped cases
        // apart by address.
        const Bytes& stream;
        Bytes channel0;
        const char* difference;  // empty: matches
    };
    const Case cases[] = {
        {"the compiler's code", example, bytes({0x00, 0x7E, 0x03, 0x22, 0x69, 0x80, 0x1F, 0x80, 0xFE, 0x7F}), ""},
        {"no leading empty frame", example, bytes({0x7E, 0x03, 0x22, 0x69, 0x80, 0x1F, 0x80, 0xFE, 0x7F}),
         "channel 0, frame 0: loop mark: expected none, found a loop mark"},
        {"no loop mark", example, bytes({0x00, 0x03, 0x22, 0x69, 0x80, 0x1F, 0x80, 0xFE, 0x7F}),
         "channel 0, frame 1: loop mark: expected a loop mark, found none"},
        {"no lag: frame 0's frequency in the leading frame", example,
         bytes({0x01, 0x22, 0x69, 0x7E, 0x02, 0x80, 0x1F, 0x80, 0xFE, 0x7F}),
         "channel 0, frame 0: register $A0: expected unset, found $69"},
        {"envelope register not early", example, bytes({0x00, 0x7E, 0x01, 0x22, 0x69, 0x82, 0x80, 0x1F, 0xFE, 0x7F}),
         "channel 0, frame 1: register $80: expected $1F, found unset"},
        {"key-on lost", example, bytes({0x00, 0x7E, 0x03, 0x22, 0x69, 0x80, 0x1F, 0x40, 0xFE, 0x7F}),
         "channel 0, frame 2: key state: expected keyed on, found keyed off"},
        {"a key-off for a frame keyed on and off", onThenOff, bytes({0x00, 0x7E, 0x01, 0x22, 0x69, 0x40, 0xFE, 0x7F}), ""},
        {"a note held where the chip is keyed off", onThenOff, bytes({0x00, 0x7E, 0x01, 0x22, 0x69, 0x80, 0xFE, 0x7F}),
         "channel 0, frame 2: key state: expected keyed off, found keyed on"},
        {"a key-off where the chip was keyed off already", onThenOff,
         bytes({0x00, 0x7E, 0x01, 0x22, 0x69, 0x00, 0xFE, 0x7F}),
         "channel 0, frame 2: key event: expected key-off, found none"},
        {"wrong low byte", example, bytes({0x00, 0x7E, 0x03, 0x22, 0x6A, 0x80, 0x1F, 0x80, 0xFE, 0x7F}),
         "channel 0, frame 1: register $A0: expected $69, found $6A"},
        {"a frame short", example, bytes({0x00, 0x7E, 0x03, 0x22, 0x69, 0x80, 0x1F, 0x80, 0x00, 0x7F}),
         "channel 0, frame 4: frames: expected 5 frames, found end mark after 4 frames"},
        {"frames too many", example, bytes({0x00, 0x7E, 0x03, 0x22, 0x69, 0x80, 0x1F, 0x80, 0xFD, 0x7F}),
         "channel 0, frame 5: frames: expected 5 frames, found more frames"},
        {"loop mark before the end mark", example,
         bytes({0x00, 0x7E, 0x03, 0x22, 0x69, 0x80, 0x1F, 0x80, 0xFE, 0x7E, 0x7F}),
         "channel 0, frame 5: loop mark: expected none, found loop mark before the end mark"},
        {"loop point: the compiler's code", looped, bytes({0x00, 0x7E, 0x01, 0x22, 0x69, 0x7E, 0x02, 0x80, 0x1F, 0xFE, 0x7F}),
         ""},
        {"loop point: envelope taken early across the mark", looped,
         bytes({0x00, 0x7E, 0x03, 0x22, 0x69, 0x80, 0x1F, 0x7E, 0x00, 0xFE, 0x7F}),
         "channel 0, frame 1: register $80: expected unset, found $1F"},
        {"loop point: mark one frame late", looped,
         bytes({0x00, 0x7E, 0x01, 0x22, 0x69, 0x02, 0x80, 0x1F, 0x7E, 0xFE, 0x7F}),
         "channel 0, frame 2: loop mark: expected a loop mark, found none"},
        {"malformed code", example, bytes({0x00, 0x7E, 0x03, 0x22, 0x69, 0x80, 0x1F, 0xFF, 0x00, 0x7F}),
         "channel 0: code position 7: short ref target -247 lies before the start of the code"},
    };
    for (const Case& c : cases) {
        // Identity, not content, picks the silent code; only the cases built on looped get
        // loopedSilent.
        const Bytes& silent = &c.stream == &looped ? loopedSilent : exampleSilent;
        const auto report = kyrplayer::verifyModule(moduleWithChannel0(c.channel0, silent), c.stream);
        EXPECT_EQ(report.firstProblem(), c.difference) << c.what;
    }
}

TEST(VerifyModule, ComparesTheHeaderStrings) {
    // The magic KYRD, then "ab", "" and "c", each ending in 0: ten bytes before the first frame.
    Bytes stream = bytes({'K', 'Y', 'R', 'D', 'a', 'b', 0, 0, 'c', 0, 0xA4, 0x22, 0xA0, 0x69, 0xFF, 0xFB});
    Bytes module = compileModule(stream);
    EXPECT_TRUE(kyrplayer::verifyModule(module, stream).ok());
    // The module header is 34 bytes, so its strings start at 34 and index 35 holds the b of "ab".
    module[35] = 'x';
    EXPECT_EQ(kyrplayer::verifyModule(module, stream).firstProblem(),
              "header strings: expected \"ab\", \"\", \"c\", found \"ax\", \"\", \"c\"");
    // The same items without the header: the module should hold three empty strings.
    const Bytes bare(stream.begin() + 10, stream.end());
    // bare drops those ten bytes, so it is checked against a module compiled with the three
    // strings.
    EXPECT_EQ(kyrplayer::verifyModule(compileModule(stream), bare).firstProblem(),
              "header strings: expected \"\", \"\", \"\", found \"ab\", \"\", \"c\"");
}

TEST(VerifyModule, ExplainsFramesTooFullForOneOp) {
    // 35 registers of channel 0 change in one frame: more than a frame op
    // holds, so the compiler spreads them and the module cannot match frame
    // for frame.
    Bytes stream;
    // 0x10..0xB0 in steps of 4 gives 41 registers of channel 0; leaving out 0x20..0x2C and the
    // frequency pair 0xA0 and 0xA4 leaves 35.
    for (int reg = 0x10; reg <= 0xB0; reg += 4) {
        if ((reg >= 0x20 && reg < 0x30) || reg == 0xA0 || reg == 0xA4) continue;
        stream.insert(stream.end(), {static_cast<std::uint8_t>(reg), 0x11});
    }
    stream.insert(stream.end(), {0xFF, 0xFF, 0xFB});
    const auto report = kyrplayer::verifyModule(compileModule(stream), stream);
    ASSERT_FALSE(report.ok());
    ASSERT_TRUE(report.channels[0].difference);
    EXPECT_NE(report.channels[0].difference->note.find("module frame 1 needs a frame op with 35 register pairs"),
              std::string::npos)
        << report.firstProblem();
    // Channel 1 gets no writes and must still match, with no difference and no error.
    EXPECT_TRUE(report.channels[1].difference == std::nullopt && !report.channels[1].error);
}

TEST(VerifyModule, GeneratedStreamsMatchTheirModules) {
    // Random traffic on both chips, key events, loop points, empty-frame runs,
    // headers, and with oddities: invalid bytes, bad key masks, 0xFB and 0xFC
    // mid-stream, duplicate writes, a cut last item.
    kyrdumptest::OpCounts total;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        kyrdumptest::StreamShape shape;
        // Across the seeds frames cycle through 100, 250, 400, 550 and 700, a header comes on
        // every third seed, loop points run 0 to 2, and even seeds add oddities.
        shape.frames = 100 + static_cast<int>(seed % 5) * 150;
        shape.header = seed % 3 == 0;
        shape.loopPoints = static_cast<int>(seed % 3);
        shape.oddities = seed % 2 == 0;
        const Bytes stream = kyrdumptest::generateStream(seed, shape);
        const Bytes module = compileModule(stream);
        const auto report = kyrplayer::verifyModule(module, stream);
        // Stops at the first seed that fails and prints it, so that seed can be run alone.
        ASSERT_TRUE(report.ok()) << "seed " << seed << ": " << report.firstProblem();
        // frameOps and loopMarks are not summed, since the checks below only need the other five
        // kinds.
        const auto counts = kyrdumptest::countOps(module);
        total.slides += counts.slides;
        total.shortRefs += counts.shortRefs;
        total.longRefs += counts.longRefs;
        total.repeats += counts.repeats;
        total.waits += counts.waits;
    }
    // The streams exercise every op the replay knows.
    EXPECT_GT(total.slides, 0);
    EXPECT_GT(total.shortRefs, 0);
    EXPECT_GT(total.longRefs, 0);
    EXPECT_GT(total.repeats, 0);
    EXPECT_GT(total.waits, 0);
}

TEST(ReadModule, ReportsWhatAPlayerCannotUse) {
    // The header ends at 37; channel 0's three bytes follow, then five silent codes of 4 bytes,
    // giving 37 + 3 + 20 = 60 bytes.
    const Bytes good = moduleWithChannel0(bytes({0x00, 0x7E, 0x7F}));
    EXPECT_TRUE(kyrplayer::readModule(good).ok());
    EXPECT_TRUE(kyrplayer::readModule(good).notes.empty());

    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        const char* error;
        const char* note;
    };
    // Channel 5 starts at 37 + 3 + 4 × 4 = 56, and m[21] = 1 adds 256 to give 312; m[12] = 36 puts
    // channel 1 before 37; m[14] + 1 moves channel 2 from 44 to 45. The reserved word and the gap
    // give notes, not errors.
    const Case cases[] = {
        {"too short", [](Bytes& m) { m.resize(33); }, "file of 33 bytes is shorter than the 34-byte module header", ""},
        {"signature", [](Bytes& m) { m[9] = '3'; }, "signature is not \"KYRpak1.12\"", ""},
        {"offset outside", [](Bytes& m) { m[21] = 0x01; }, "channel 5: offset 312 lies outside the file of 60 bytes", ""},
        {"offset in the header", [](Bytes& m) { m[12] = 36; },
         "channel 1: offset 36 lies inside the module header, which ends at 37", ""},
        {"strings unterminated", [](Bytes& m) { m.resize(36); }, "header strings run to the end of the file", ""},
        {"reserved word", [](Bytes& m) { m[30] = 1; }, "", "reserved words are not all zero"},
        {"gap", [](Bytes& m) { m[14] += 1; }, "", "channel 2 starts at 45, not at 44 where the codes before it end"},
    };
    for (const Case& c : cases) {
        // Each case changes its own copy of the good module.
        Bytes module = good;
        c.change(module);
        const auto m = kyrplayer::readModule(module);
        // Only the first error and the first note are compared, with "" standing for none.
        EXPECT_EQ(m.errors.empty() ? "" : m.errors.front(), std::string(c.error)) << c.what;
        EXPECT_EQ(m.notes.empty() ? "" : m.notes.front(), std::string(c.note)) << c.what;
    }
}

}  // namespace
