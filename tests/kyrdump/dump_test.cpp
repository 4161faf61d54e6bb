// kyrdump's listings on small fixtures, line by line, and its command line.
#include <gtest/gtest.h>

#include "kyr/version.hpp"

#include <sstream>

#include "kyr/module_format.hpp"
#include "kyrdump/dump.hpp"
#include "kyrdump_fixtures.hpp"

using kyrtest::lines;
using kyrtest::bytes;
using kyrtest::Bytes;

namespace {

void expectLines(const std::string& text, const std::vector<std::string>& expected) {
    const auto got = lines(text);
    for (std::size_t i = 0; i < std::max(got.size(), expected.size()); ++i) {
        EXPECT_EQ(i < got.size() ? got[i] : "<missing>", i < expected.size() ? expected[i] : "<none>")
            << "line " << i + 1;
    }
}

TEST(StreamListing, ShowsHeaderLoopPointsAndFramesPerChip) {
    // The 13-byte header is 4 signature bytes followed by the strings "Tune", "" and "A\x01", each
    // closed by 0: 5 + 1 + 3 = 9 string bytes, so items start at 13. The whole fixture is 42
    // bytes.
    const Bytes stream = bytes({
        'K', 'Y', 'R', 'D', 'T', 'u', 'n', 'e', 0, 0, 'A', 0x01, 0,  // header, items from 13
        0xA4, 0x22, 0xA0, 0x69, 0x28, 0xF0, 0xFD, 0x28, 0xF1, 0xA5, 0x11, 0xFF,  // frame 0
        0xFF,                                                                    // frame 1
        0xFA, 0xB4, 0x80, 0x1F, 0xFF,                                            // frame 2
        0xFE, 0x01,                                                              // frame 3, then 3 empty
        0xFD, 0x06, 0x10, 0xFC, 0x08, 0x0F, 0xFB, 0xFF,                          // frame 7
        0x28,                                                                    // frame 8, cut
    });
    std::ostringstream out;
    kyrdump::listStream(stream, "fixture.kyr", out);
    // Nine frames at 60 per second give 0.150 s. The B4 in frame 2 is counted as the one invalid
    // code, while the pair after it is still read, and the lone 0x28 at the end is dropped as a
    // cut item.
    expectLines(out.str(), {
                               "stream: fixture.kyr, 42 bytes",
                               "header: 9 bytes of strings",
                               "string 1: \"Tune\"",
                               "string 2: \"\"",
                               "string 3: \"A\\x01\"",
                               "items: from offset 13",
                               "loop points: frame 2",
                               "frames: 9",
                               "duration: 0.150 s (0:00.15)",
                               "invalid codes: 1",
                               "!! the file ends inside an item; the cut item is dropped",
                               "frame 0: chip 0: A4=22 A0=69 28=F0 | chip 1: 28=F1 A5=11",
                               "frame 1: empty",
                               "frame 2: loop point | chip 0: 80=1F | invalid: B4",
                               "frames 3-6: empty",
                               "frame 7: chip 0: 08=0F | chip 1: 06=10",
                               "frame 8: empty",
                           });
}

TEST(StreamListing, ConverterOutputWithoutHeader) {
    // The converter's file starts with two empty frames and ends with FF FB.
    std::ostringstream out;
    // Frames here are 0 and 1 from the leading FF FF, frame 2 the writes, frame 3 between the next
    // FF FF, and frame 4 closed by FB: 5 frames, 5/60 = 0.083 s.
    kyrdump::listStream(bytes({0xFF, 0xFF, 0xA4, 0x22, 0xA0, 0x69, 0xFF, 0xFF, 0xFB}), "out.kyr", out);
    expectLines(out.str(), {
                               "stream: out.kyr, 9 bytes",
                               "header: none",
                               "items: from offset 0",
                               "loop points: none",
                               "frames: 5",
                               "duration: 0.083 s (0:00.08)",
                               "invalid codes: none",
                               "frames 0-1: empty",
                               "frame 2: chip 0: A4=22 A0=69",
                               "frames 3-4: empty",
                           });
}

// Channel 0 uses frames, a slide, a wait, both reference kinds and a repeat. Channels 1–4 are
// minimal, and channel 5 is deliberately faulty, so listModule must flag its errors.
Bytes fixtureModule() {
    const Bytes channel0 = bytes({
        0x00, 0x7E, 0x03, 0x22, 0x69, 0x80, 0x1F, 0x80, 0xDB, 0xFE,  // frames, slide, wait
        0xFF, 0xF6,                                                  // short ref to 2
        0xBF, 0xFF, 0xF3,                                            // long ref to 2
        0xD0, 0x03, 0xFF, 0xF4,                                      // repeat 3 ops from 7
        0x41, 0x22, 0x70, 0x7F,
    });
    const Bytes silent = bytes({0x00, 0x7E, 0x7F});
    // Channel 5 as a player would trip over it.
    const Bytes channel5 = bytes({0x00, 0x7E, 0x02, 0x31, 0x05, 0xFF, 0xFE, 0xD0, 0x00, 0xFF, 0xFB, 0x7F});
    // Must match the byte vectors' lengths: 23 + 4 × 3 + 12 = 47. Behind the 34-byte header and 3
    // string bytes, channel 0 starts at 37, and the file is 37 + 47 = 84 bytes.
    const std::array<std::int32_t, 6> sizes{23, 3, 3, 3, 3, 12};
    Bytes module = kyr::moduleHeader(*kyr::channelOffsets(3, sizes), {});
    module.insert(module.end(), channel0.begin(), channel0.end());
    for (int c = 1; c < 5; ++c) module.insert(module.end(), silent.begin(), silent.end());
    module.insert(module.end(), channel5.begin(), channel5.end());
    return module;
}

TEST(ModuleListing, DisassemblesEveryOpWithItsTarget) {
    std::ostringstream out;
    // The flagged problems in channel 5 make the listing return EXIT_MISMATCH rather than EXIT_OK.
    EXPECT_EQ(kyrdump::listModule(fixtureModule(), "fixture.kyc", out), kyrdump::EXIT_MISMATCH)
        << "channel 5 is marked";
    // Op positions are relative to the channel's start, and reference targets are positions in the
    // same channel: the short ref at 10 lands at 2, 8 bytes back.
    std::vector<std::string> expected = {
        "module: fixture.kyc, 84 bytes",
        "signature: \"KYRpak1.12\"",
        "offsets: 37 60 63 66 69 72",
        "reserved: 0 0 0 0 0 0",
        "header strings: 3 bytes",
        "string 1: \"\"",
        "string 2: \"\"",
        "string 3: \"\"",
        "channel 0: offset 37, 23 bytes",
        "channel 1: offset 60, 3 bytes",
        "channel 2: offset 63, 3 bytes",
        "channel 3: offset 66, 3 bytes",
        "channel 4: offset 69, 3 bytes",
        "channel 5: offset 72, 12 bytes",
        "",
        "channel 0 (chip 0, channel 0) at offset 37:",
        "     0  00              frame (no change)",
        "     1  7E              loop mark",
        "     2  03 22 69 80 1F  frame A4=22 A0=69 80=1F",
        "     7  80              frame key-off key-on",
        "     8  DB              slide +11",
        "     9  FE              wait 2",
        "    10  FF F6           short ref -> 2 (8 back)",
        "    12  BF FF F3        long ref -> 2 (10 back)",
        "    15  D0 03 FF F4     repeat 3 ops -> 7 (8 back)",
        "    19  41 22 70        frame key-off A4=22 A0=70",
        "    22  7F              end mark",
    };
    // Silent channel c starts at 57 + 3c (60 for channel 1) and belongs to chip c/3, channel c%3.
    for (int c = 1; c < 5; ++c) {
        expected.push_back("");
        expected.push_back("channel " + std::to_string(c) + " (chip " + std::to_string(c / 3) + ", channel " +
                           std::to_string(c % 3) + ") at offset " + std::to_string(57 + 3 * c) + ":");
        expected.push_back("     0  00              frame (no change)");
        expected.push_back("     1  7E              loop mark");
        expected.push_back("     2  7F              end mark");
    }
    const std::vector<std::string> channel5 = {
        "",
        "channel 5 (chip 1, channel 2) at offset 72:",
        "     0  00              frame (no change)",
        "     1  7E              loop mark",
        "     2  02 31 05        frame 31=05 ?? register 31 is not a register of this channel",
        "     5  FF FE           short ref -> 5 (0 back) !! target does not lie before the op",
        "     7  D0 00 FF FB     repeat 0 ops -> 6 (1 back) !! target lies inside an op !! repeats no op",
        "    11  7F              end mark",
    };
    expected.insert(expected.end(), channel5.begin(), channel5.end());
    expectLines(out.str(), expected);
}

TEST(ModuleListing, MalformedHeaderAndCutCode) {
    Bytes module = fixtureModule();
    // The offset table keeps each channel as low byte at 10 + 2c and high byte at 11 + 2c, so byte
    // 21 is channel 5's high byte; 72 + 256 = 328.
    module[21] = 0x01;  // channel 5 offset 72 + 256
    module.resize(80);  // channel 5's code loses its end mark
    std::ostringstream out;
    EXPECT_EQ(kyrdump::listModule(module, "bad.kyc", out), kyrdump::EXIT_MISMATCH);
    const auto got = lines(out.str());
    const std::vector<std::string> tail = {
        "channel 5: offset 328, no end mark",
        "!! channel 5: offset 328 lies outside the file of 80 bytes",
        "",
    };
    ASSERT_GE(got.size(), 20u);
    EXPECT_EQ(std::vector<std::string>(got.begin() + 13, got.begin() + 16), tail);
    EXPECT_EQ(got.back(), "!! offset lies outside the file");

    std::ostringstream shortOut;
    // Three bytes cannot hold the 34-byte header, so listing stops after the size complaint.
    EXPECT_EQ(kyrdump::listModule(bytes({'K', 'Y', 'R'}), "tiny.kyc", shortOut), kyrdump::EXIT_MISMATCH);
    expectLines(shortOut.str(), {"module: tiny.kyc, 3 bytes", "!! file of 3 bytes is shorter than the 34-byte module header"});

    // A channel code cut inside an op: the listing shows the bytes there are.
    Bytes cut = fixtureModule();
    // Removing the last three bytes leaves channel 5 ending in D0 00 at position 7, a repeat op
    // without its target bytes.
    cut.resize(cut.size() - 3);
    std::ostringstream cutOut;
    EXPECT_EQ(kyrdump::listModule(cut, "cut.kyc", cutOut), kyrdump::EXIT_MISMATCH);
    const auto cutLines = lines(cutOut.str());
    ASSERT_GE(cutLines.size(), 2u);
    EXPECT_EQ(cutLines[cutLines.size() - 2], "     7  D0 00           repeat !! cut off by the end of the file");
    EXPECT_EQ(cutLines.back(), "!! no end mark before the end of the file");
}

// Four stream frames: A4/A0 writes, 80 and a key-on, and two empty frames. The FB closes the last
// one.
const Bytes EXAMPLE_STREAM = bytes({0xA4, 0x22, 0xA0, 0x69, 0xFF, 0x80, 0x1F, 0x28, 0xF0, 0xFF, 0xFF, 0xFB});

TEST(VerifyListing, OneLinePerChannelAndTheVerdict) {
    const Bytes module = kyrdumptest::compileModule(EXAMPLE_STREAM);
    std::ostringstream out;
    EXPECT_EQ(kyrdump::verifyListing(module, "a.kyc", EXAMPLE_STREAM, "a.kyr", out), kyrdump::EXIT_OK);
    // The verify listing also expects one module frame more than the stream has, 4 + 1 = 5.
    std::vector<std::string> expected = {"module: a.kyc", "stream: a.kyr, 4 frames, 5 module frames expected"};
    for (int c = 0; c < 6; ++c) expected.push_back("channel " + std::to_string(c) + ": ok, 5 frames, 1 loop mark");
    expected.push_back("all six channels match");
    expectLines(out.str(), expected);

    Bytes broken = module;
    // In this module, channel 0 starts at 37 and channel 1 at 47, so these writes land in channel
    // 0's op at byte 7 and channel 1's byte 1.
    broken[37 + 7] = 0x40;  // channel 0 loses the key-on of stream frame 1
    broken[47 + 1] = 0xFF;  // channel 1: the loop mark becomes a short reference out of the code
    std::ostringstream bad;
    EXPECT_EQ(kyrdump::verifyListing(broken, "a.kyc", EXAMPLE_STREAM, "a.kyr", bad), kyrdump::EXIT_MISMATCH);
    const auto got = lines(bad.str());
    // Two header lines, six channel lines and the first-difference line. Stream frame 1 shows up
    // as module frame 2.
    ASSERT_EQ(got.size(), 9u);
    EXPECT_EQ(got[2], "channel 0: differs at frame 2, key state");
    EXPECT_EQ(got[3], "channel 1: malformed, code position 1: short ref target -1 lies before the start of the code");
    EXPECT_EQ(got[4], "channel 2: ok, 5 frames, 1 loop mark");
    EXPECT_EQ(got[8], "first difference: channel 0, frame 2: key state: expected keyed on, found keyed off");
}

// Each case checks the exit status and only the start of each output stream, so help and error
// text can grow without breaking it. b.kyr differs from a.kyr in one A0 value, so verifying
// against it must report a mismatch.
TEST(RunDump, CommandLine) {
    kyrtest::ScratchDir dir;
    const Bytes module = kyrdumptest::compileModule(EXAMPLE_STREAM);
    kyrtest::writeFile(dir / "a.kyr", EXAMPLE_STREAM);
    kyrtest::writeFile(dir / "a.kyc", module);
    Bytes other = EXAMPLE_STREAM;
    other[3] = 0x6A;
    kyrtest::writeFile(dir / "b.kyr", other);
    const std::string a = (dir / "a.kyr").string();
    const std::string c = (dir / "a.kyc").string();
    const std::string missing = (dir / "missing.kyc").string();

    struct Case {
        // Arguments as they follow the program name.
        std::vector<std::string> args;
        int status;
        std::string outStart;  // start of standard output
        std::string errStart;  // start of standard error
    };
    const Case cases[] = {
        {{}, kyrdump::EXIT_USAGE, "", "usage: kyrdump stream FILE.kyr"},
        {{"--help"}, kyrdump::EXIT_OK, "usage: kyrdump stream FILE.kyr", ""},
        {{"verify", "--help"}, kyrdump::EXIT_OK, "usage: kyrdump stream FILE.kyr", ""},
        {{"frobnicate", a}, kyrdump::EXIT_USAGE, "", "kyrdump: unknown command 'frobnicate'\nusage:"},
        {{"stream"}, kyrdump::EXIT_USAGE, "", "kyrdump: 'stream' takes one file\nusage:"},
        {{"module", c, c}, kyrdump::EXIT_USAGE, "", "kyrdump: 'module' takes one file\nusage:"},
        {{"verify", c}, kyrdump::EXIT_USAGE, "", "kyrdump: 'verify' takes two files\nusage:"},
        {{"--version"}, kyrdump::EXIT_OK, kyr::versionLine("kyrdump"), ""},
        {{"module", missing}, kyrdump::EXIT_USAGE, "", "kyrdump: cannot open '"},
        {{"verify", c, missing}, kyrdump::EXIT_USAGE, "", "kyrdump: cannot open '"},
        // Files recognisably of another kind are refused, not listed.
        {{"module", a}, kyrdump::EXIT_USAGE, "",
         "kyrdump: " + a + " is a KYR stream, not a module: convert it with kyrpak first\n"},
        {{"stream", c}, kyrdump::EXIT_USAGE, "",
         "kyrdump: " + c + " is a module, not a KYR stream: kyrdump module lists it"},
        {{"verify", a, a}, kyrdump::EXIT_USAGE, "", "kyrdump: " + a + " is a KYR stream, not a module"},
        {{"stream", a}, kyrdump::EXIT_OK, "stream: ", ""},
        {{"module", c}, kyrdump::EXIT_OK, "module: ", ""},
        {{"verify", c, a}, kyrdump::EXIT_OK, "module: ", ""},
        {{"verify", c, (dir / "b.kyr").string()}, kyrdump::EXIT_MISMATCH, "module: ", ""},
    };
    // The label joins the arguments so a failing case can be told apart.
    for (const Case& k : cases) {
        std::ostringstream out;
        std::ostringstream err;
        std::string label;
        for (const auto& arg : k.args) label += arg + " ";
        EXPECT_EQ(kyrdump::runDump(k.args, out, err), k.status) << label;
        EXPECT_EQ(out.str().substr(0, k.outStart.size()), k.outStart) << label;
        EXPECT_EQ(err.str().substr(0, k.errStart.size()), k.errStart) << label;
    }
    std::ostringstream out;
    std::ostringstream err;
    // Fresh streams for the detailed check. The first difference again appears one module frame
    // after the changed stream frame 0.
    kyrdump::runDump({"verify", c, (dir / "b.kyr").string()}, out, err);
    EXPECT_NE(out.str().find("first difference: channel 0, frame 1: register $A0: expected $6A, found $69"),
              std::string::npos)
        << out.str();
    // Reuses the same streams, so err now holds this run's message after anything written before.
    // It must carry the system's reason for the failed open.
    kyrdump::runDump({"module", missing}, out, err);
    EXPECT_NE(err.str().find("No such file or directory"), std::string::npos) << err.str();
}

#ifdef KYRDUMP_EXE
// Runs the built executable to check that its exit status and output match what runDump gives
// in-process. rfind at position 0 tests that stderr starts with the usage text.
TEST(RunDump, TheProgramForwardsToIt) {
    kyrtest::ScratchDir dir;
    kyrtest::writeFile(dir / "a.kyr", EXAMPLE_STREAM);
    kyrtest::writeFile(dir / "a.kyc", kyrdumptest::compileModule(EXAMPLE_STREAM));
    auto run = kyrtest::runProgram(KYRDUMP_EXE, {"verify", "a.kyc", "a.kyr"}, dir.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find("all six channels match\n"), std::string::npos) << run.out;
    run = kyrtest::runProgram(KYRDUMP_EXE, {}, dir.path());
    EXPECT_EQ(run.exitStatus, kyrdump::EXIT_USAGE);
    EXPECT_EQ(run.err.rfind("usage:", 0), 0u) << run.err;
}
#endif

}  // namespace
