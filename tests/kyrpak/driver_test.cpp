/*
 * Runs the kyrpak program as a child process in scratch folders. Each test checks its standard
 * output, error output, exit status, the module it writes and the files left behind. A small
 * stream, with and without a string header, pins down the exact console report and module bytes.
 * Other cases cover the command line, the default input name and modules written beside inputs in
 * other folders. The rest are refusals: empty input, missing or malformed input, a FIFO, a module
 * as input, a directory, an output that cannot be created or written, and a module too large for
 * 16-bit offsets. The statuses are 0 for success, 1 for empty input, 2 for input or output errors
 * and 3 for the oversized module.
 */
#include <gtest/gtest.h>

#include "kyr/version.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kyrpak/driver.hpp"
#include "kyrpak_fixtures.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using kyrtest::bytes;
using kyrtest::Bytes;
using kyrtest::runProgram;
using kyrtest::ScratchDir;

namespace {

using kyrpaktest::BANNER;
using kyrpaktest::SMALL_STREAM;

// Every channel reads the whole 12-byte stream; the OUT sizes match the codes in
// SMALL_STREAM_CODES, 10 bytes for the first channel and 4 for each of the rest.
const std::string SMALL_STREAM_CHANNEL_LINES =
    "file=tempkyr0, IN size=12, OUT size=10, 10, 10, 10\n"
    "file=tempkyr1, IN size=12, OUT size=4, 4, 4, 4\n"
    "file=tempkyr2, IN size=12, OUT size=4, 4, 4, 4\n"
    "file=tempkyr3, IN size=12, OUT size=4, 4, 4, 4\n"
    "file=tempkyr4, IN size=12, OUT size=4, 4, 4, 4\n"
    "file=tempkyr5, IN size=12, OUT size=4, 4, 4, 4\n";

const std::string SMALL_STREAM_STATISTICS =
    "dups killed=0\n"
    "economy on pass 2=0, pass 3=0, pass 4=0\n"
    "keyoffs=0, keyons=1, keydups killed=0\n"
    "tls=0\n"
    "freqs=1: slides=0, other lowfreqs=0\n"
    "other registers=1\n"
    "maxregswritten=3\n";

// Six channel codes of 10, 4, 4, 4, 4 and 4 bytes, 30 bytes in all; each starts with 00 7E and
// ends with 7F.
const Bytes SMALL_STREAM_CODES = bytes({0x00, 0x7E, 0x03, 0x22, 0x69, 0x80, 0x1F, 0x80, 0xFE, 0x7F,  //
                                        0x00, 0x7E, 0xFC, 0x7F, 0x00, 0x7E, 0xFC, 0x7F,              //
                                        0x00, 0x7E, 0xFC, 0x7F, 0x00, 0x7E, 0xFC, 0x7F,              //
                                        0x00, 0x7E, 0xFC, 0x7F});

// Builds the module layout: the 10-byte magic, one little-endian 16-bit start offset per channel,
// 12 zero bytes, the copied header strings, then the codes. With three header bytes, the first
// code starts at 10 + 12 + 12 + 3 = 37, which gives offsets 37, 47, 51, 55, 59 and 63 and 67 bytes
// in all.
Bytes moduleFor(const Bytes& headerStrings, int firstOffset) {
    Bytes module = bytes({'K', 'Y', 'R', 'p', 'a', 'k', '1', '.', '1', '2'});
    const int sizes[] = {10, 4, 4, 4, 4, 4};
    int offset = firstOffset;
    for (const int size : sizes) {
        module.push_back(static_cast<std::uint8_t>(offset & 0xFF));
        module.push_back(static_cast<std::uint8_t>(offset >> 8));
        offset += size;
    }
    module.insert(module.end(), 12, 0);
    module.insert(module.end(), headerStrings.begin(), headerStrings.end());
    module.insert(module.end(), SMALL_STREAM_CODES.begin(), SMALL_STREAM_CODES.end());
    return module;
}

using kyrtest::namesIn;  // hidden names (the run's own folder) included

}  // namespace

TEST(CompilerRun, CompilesAStreamWithoutHeader) {
    const ScratchDir dir;
    kyrtest::writeFile(dir / "s.kyr", SMALL_STREAM);
    const auto run = runProgram(KYRPAK_EXE, {"s.kyr"}, dir.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, BANNER + "input file=s.kyr\n" + SMALL_STREAM_CHANNEL_LINES + SMALL_STREAM_STATISTICS +
                           "total bytes=67\n");
    // 67 / 12 = 5.583, shown as 558.3 %.
    EXPECT_EQ(run.err, "wrote s.kyc: 67 bytes, 558.3 % of the 12-byte stream\n");
    EXPECT_EQ(kyrtest::readFile(dir / "s.kyc"), moduleFor(bytes({0, 0, 0}), 37));
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"s.kyc", "s.kyr"})) << "no temporary file or folder left";
    EXPECT_EQ(kyrtest::readFile(dir / "s.kyr"), SMALL_STREAM) << "the input is never changed";
}

// --help, -h and --version count only as the sole argument; one input file at most.
TEST(CompilerRun, CommandLines) {
    const ScratchDir dir;
    kyrtest::writeFile(dir / "s.kyr", SMALL_STREAM);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* outStart;
        const char* errPart;
    };
    const std::string version = kyr::versionLine("kyrpak");
    const Case cases[] = {
        {{"--version"}, 0, version.c_str(), ""},
        {{"--help"}, 0, "Usage: kyrpak [--best] [--ssg] [--partial-keys off|on|auto] [--no-rekey] [STREAM.kyr]\n", ""},
        {{"-h"}, 0, "Usage: kyrpak [--best] [--ssg] [--partial-keys off|on|auto] [--no-rekey] [STREAM.kyr]\n", ""},
        {{"--partial-keys", "maybe", "s.kyr"}, kyrpak::EXIT_INPUT_REFUSED, "",
         "kyrpak: --partial-keys takes off, on or auto, not 'maybe'\nUsage:"},
        {{"--partial-keys"}, kyrpak::EXIT_INPUT_REFUSED, "", "kyrpak: --partial-keys needs off, on or auto\nUsage:"},
        {{"s.kyr", "extra.kyr"}, kyrpak::EXIT_INPUT_REFUSED, "", "kyrpak: one input file, not 2 arguments\nUsage:"},
        {{"--help", "s.kyr"}, kyrpak::EXIT_INPUT_REFUSED, "", "not 2 arguments"},
        // No argument and no qorl5.kyd: the usage, not a failed opening.
        {{}, kyrpak::EXIT_INPUT_REFUSED, "", "kyrpak: no input file given, and no qorl5.kyd here\nUsage:"},
    };
    // outStart must be a prefix of standard output and errPart any part of the error output; an
    // empty outStart means no standard output at all.
    for (const Case& c : cases) {
        const auto run = runProgram(KYRPAK_EXE, c.args, dir.path());
        EXPECT_EQ(run.exitStatus, c.status) << c.outStart << c.errPart;
        // rfind with start 0 can match only at the beginning, so this is a starts-with test.
        EXPECT_EQ(run.out.rfind(c.outStart, 0), 0u) << run.out;
        if (*c.outStart == '\0') {
            EXPECT_EQ(run.out, "");
        }
        EXPECT_NE(run.err.find(c.errPart), std::string::npos) << run.err;
        // No case may leave a module or temporary file beside the stream.
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"s.kyr"});
    }
}

TEST(CompilerRun, CopiesHeaderStringsAndCountsOnlyTheItems) {
    const ScratchDir dir;
    // The KYRD magic is followed by the six header bytes a b 0 0 c 0, then by the stream itself.
    Bytes file = bytes({'K', 'Y', 'R', 'D', 'a', 'b', 0, 0, 'c', 0});
    file.insert(file.end(), SMALL_STREAM.begin(), SMALL_STREAM.end());
    kyrtest::writeFile(dir / "h.kyd", file);
    const auto run = runProgram(KYRPAK_EXE, {"h.kyd"}, dir.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, BANNER + "input file=h.kyd\n" + SMALL_STREAM_CHANNEL_LINES + SMALL_STREAM_STATISTICS +
                           "total bytes=70\n");
    // The six header bytes go into the module unchanged and push the first code to 10 + 12 + 12 +
    // 6 = 40. The channel lines still say 12, so the header is not counted as stream.
    EXPECT_EQ(kyrtest::readFile(dir / "h.kyc"), moduleFor(bytes({'a', 'b', 0, 0, 'c', 0}), 40));
}

TEST(CompilerRun, DefaultInputNameAndModuleBesideAnInputElsewhere) {
    const ScratchDir dir;
    kyrtest::writeFile(dir / "qorl5.kyd", SMALL_STREAM);
    auto run = runProgram(KYRPAK_EXE, {}, dir.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // 21 is the length of the input line for qorl5.kyd, newline included, which comes right after
    // the banner.
    EXPECT_EQ(run.out.substr(BANNER.size(), 21), "input file=qorl5.kyd\n");
    EXPECT_TRUE(fs::exists(dir / "qorl5.kyc"));

    fs::create_directory(dir / "songs");
    fs::create_directory(dir / "work");
    kyrtest::writeFile(dir / "songs" / "tune.kyr", SMALL_STREAM);
    // The run starts from work with a relative path, so the module must go beside the input in
    // songs, not into the working folder.
    run = runProgram(KYRPAK_EXE, {"../songs/tune.kyr"}, dir / "work");
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(kyrtest::readFile(dir / "songs" / "tune.kyc"), moduleFor(bytes({0, 0, 0}), 37));
    EXPECT_EQ(namesIn(dir / "work"), std::vector<std::string>{}) << "nothing left in the working folder";
    EXPECT_EQ(namesIn(dir / "songs"), (std::vector<std::string>{"tune.kyc", "tune.kyr"}));
}

TEST(CompilerRun, EmptyInputPrintsNoConsole) {
    const ScratchDir dir;
    kyrtest::writeFile(dir / "empty.kyr", {});
    const auto run = runProgram(KYRPAK_EXE, {"empty.kyr"}, dir.path());
    // Empty input gets status 1, not the 2 of input/output errors, and is caught before the
    // banner, so standard output stays empty.
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kyrpak: empty.kyr is an empty file, not a KYR stream\n");
    EXPECT_FALSE(fs::exists(dir / "empty.kyc"));
}

struct BadInputCase {
    const char* name;
    Bytes content;           // written as "bad.kyr" unless `missing`
    bool missing;
    bool bannerPrinted;      // the failure comes after the banner and input line
    const char* errorPart;   // part of the error report
};

class CompilerBadInput : public testing::TestWithParam<BadInputCase> {};

// Every bad input ends with status 2, an input/output error that names the file, and no module.
TEST_P(CompilerBadInput, ReportsAndWritesNoModule) {
    const auto& c = GetParam();
    const ScratchDir dir;
    if (!c.missing) kyrtest::writeFile(dir / "bad.kyr", c.content);
    const auto run = runProgram(KYRPAK_EXE, {"bad.kyr"}, dir.path());
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find("input/output error"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("'bad.kyr'"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.errorPart), std::string::npos) << run.err;
    // Only the missing file fails before the banner; the other inputs are found faulty while the
    // opened stream is read.
    EXPECT_EQ(run.out.rfind(BANNER, 0) == 0, c.bannerPrinted) << run.out;
    EXPECT_FALSE(fs::exists(dir / "bad.kyc"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompilerBadInput,
    testing::Values(BadInputCase{"missing", {}, true, false, "No such file or directory"},
                    BadInputCase{"one_byte", bytes({0xFF}), false, true, "shorter than"},
                    BadInputCase{"three_bytes", bytes({0xFF, 0xFF, 0xFB}), false, true, "shorter than"},
                    BadInputCase{"magic_only", bytes({'K', 'Y', 'R', 'D'}), false, true, "no terminator"},
                    BadInputCase{"strings_never_end", bytes({'K', 'Y', 'R', 'D', 'a', 0, 'b', 'c'}), false, true,
                                 "no terminator"}),
    [](const auto& info) { return std::string(info.param.name); });

// The input is read once per channel: a FIFO would wait for a writer each time.
TEST(CompilerRun, FifoAsInputIsRefused) {
    const ScratchDir dir;
    // mkfifo returns 0 on success. The pipe is refused before anything is printed, so the run
    // never waits for a writer.
    ASSERT_EQ(::mkfifo((dir / "pipe.kyr").c_str(), 0600), 0);
    const auto run = runProgram(KYRPAK_EXE, {"pipe.kyr"}, dir.path());
    EXPECT_EQ(run.exitStatus, kyrpak::EXIT_INPUT_REFUSED);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("kyrpak: pipe.kyr is not a regular file"), std::string::npos) << run.err;
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"pipe.kyr"});
}

// A module given as the input is refused for its kind, not for its name.
TEST(CompilerRun, ModuleAsInputIsRefusedForItsKind) {
    const ScratchDir dir;
    // A four-byte stream is compiled first, so that s.kyc is a module this program wrote itself.
    kyrtest::writeFile(dir / "s.kyr", kyrtest::bytes({0xA4, 0x22, 0xFF, 0xFB}));
    ASSERT_EQ(runProgram(KYRPAK_EXE, {"s.kyr"}, dir.path()).exitStatus, 0);
    const Bytes module = kyrtest::readFile(dir / "s.kyc");
    const auto run = runProgram(KYRPAK_EXE, {"s.kyc"}, dir.path());
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_NE(run.err.find("s.kyc is a module"), std::string::npos) << run.err;
    // The refusal must not suggest moving or renaming, since it rests on what the file is rather
    // than what it is called.
    EXPECT_EQ(run.err.find("move it or rename it"), std::string::npos) << run.err;
    EXPECT_EQ(kyrtest::readFile(dir / "s.kyc"), module);
}

TEST(CompilerRun, DirectoryAsInputIsAnError) {
    const ScratchDir dir;
    fs::create_directory(dir / "folder.kyr");
    const auto run = runProgram(KYRPAK_EXE, {"folder.kyr"}, dir.path());
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find("Is a directory"), std::string::npos) << run.err;
}

TEST(CompilerRun, ModuleThatCannotBeCreatedStopsTheRun) {
    const ScratchDir dir;
    kyrtest::writeFile(dir / "s.kyr", SMALL_STREAM);
    // A directory takes the module's name, so the module cannot be created there.
    fs::create_directory(dir / "s.kyc");
    const auto run = runProgram(KYRPAK_EXE, {"s.kyr"}, dir.path());
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find("'s.kyc'"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_directory(dir / "s.kyc"));
}

// A device is written in place: the link to it stays, the device too.
TEST(CompilerRun, ModuleOnAFullDeviceIsAnError) {
    const ScratchDir dir;
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    kyrtest::writeFile(dir / "s.kyr", SMALL_STREAM);
    // s.kyc is a link to /dev/full, so every write through it fails for lack of space, and the
    // link must not be replaced by a new file.
    fs::create_symlink("/dev/full", dir / "s.kyc");
    const auto run = runProgram(KYRPAK_EXE, {"s.kyr"}, dir.path());
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find("cannot write 's.kyc': No space left on device"), std::string::npos) << run.err;
    // The failure comes before the total line, so that line must be absent.
    EXPECT_EQ(run.out.find("total bytes="), std::string::npos);
    EXPECT_TRUE(fs::is_symlink(dir / "s.kyc"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"s.kyc", "s.kyr"}));
}

// Channel 0 alone outgrows the 16-bit offsets: 25000 frames, each with a
// frequency never seen before and a new high byte, so nothing compresses.
// Slow: the message compiles beginnings of the song to find what fits.
TEST(CompilerRunSlow, ModuleBeyondSixteenBitOffsetsIsRefused) {
    const ScratchDir dir;
    Bytes stream;
    // Each frame is five bytes, 125000 bytes in all; i / 256 runs from 0 to 97.
    for (int i = 0; i < 25000; ++i) {
        stream.insert(stream.end(), {0xA4, static_cast<std::uint8_t>(i % 256), 0xA0,
                                     static_cast<std::uint8_t>(i / 256), 0xFF});
    }
    kyrtest::writeFile(dir / "big.kyr", stream);
    const auto run = runProgram(KYRPAK_EXE, {"big.kyr"}, dir.path());
    // Status 3 marks the oversized module; the message names the channels that would start past
    // 65,535 and says --best cannot shrink it enough.
    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_NE(run.err.find("kyrpak: module too large: FM 2 to FM 6 would start beyond the 16-bit offsets' reach "
                           "(65,535), FM 6 by "),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("--best does not make it fit either; no module written\n"), std::string::npos) << run.err;
    // The statistics are printed before the size check fails, but the total line is not.
    EXPECT_NE(run.out.find("maxregswritten="), std::string::npos) << "the statistics still come";
    EXPECT_EQ(run.out.find("total bytes="), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "big.kyc"));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"big.kyr"}) << "no temporary file or folder left";
}
