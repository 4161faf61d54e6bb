#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

const Bytes SMALL_STREAM_CODES = bytes({0x00, 0x7E, 0x03, 0x22, 0x69, 0x80, 0x1F, 0x80, 0xFE, 0x7F,  //
                                        0x00, 0x7E, 0xFC, 0x7F, 0x00, 0x7E, 0xFC, 0x7F,              //
                                        0x00, 0x7E, 0xFC, 0x7F, 0x00, 0x7E, 0xFC, 0x7F,              //
                                        0x00, 0x7E, 0xFC, 0x7F});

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

bool noTemporaryFiles(const fs::path& dir) {
    if (fs::exists(dir / "temp")) return false;
    for (int i = 0; i < 6; ++i) {
        if (fs::exists(dir / ("tempkyr" + std::to_string(i)))) return false;
    }
    return true;
}

}  // namespace

TEST(CompilerRun, CompilesAStreamWithoutHeader) {
    const ScratchDir dir;
    kyrtest::writeFile(dir / "s.kyr", SMALL_STREAM);
    const auto run = runProgram(KYRPAK_EXE, {"s.kyr", "ignored.kyr"}, dir.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, BANNER + "input file=s.kyr\n" + SMALL_STREAM_CHANNEL_LINES + SMALL_STREAM_STATISTICS +
                           "total bytes=67\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(kyrtest::readFile(dir / "s.kyc"), moduleFor(bytes({0, 0, 0}), 37));
    EXPECT_TRUE(noTemporaryFiles(dir.path()));
    EXPECT_EQ(kyrtest::readFile(dir / "s.kyr"), SMALL_STREAM) << "the input is never changed";
}

TEST(CompilerRun, CopiesHeaderStringsAndCountsOnlyTheItems) {
    const ScratchDir dir;
    Bytes file = bytes({'K', 'Y', 'R', 'D', 'a', 'b', 0, 0, 'c', 0});
    file.insert(file.end(), SMALL_STREAM.begin(), SMALL_STREAM.end());
    kyrtest::writeFile(dir / "h.kyd", file);
    const auto run = runProgram(KYRPAK_EXE, {"h.kyd"}, dir.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, BANNER + "input file=h.kyd\n" + SMALL_STREAM_CHANNEL_LINES + SMALL_STREAM_STATISTICS +
                           "total bytes=70\n");
    EXPECT_EQ(kyrtest::readFile(dir / "h.kyc"), moduleFor(bytes({'a', 'b', 0, 0, 'c', 0}), 40));
}

TEST(CompilerRun, DefaultInputNameAndModuleBesideAnInputElsewhere) {
    const ScratchDir dir;
    kyrtest::writeFile(dir / "qorl5.kyd", SMALL_STREAM);
    auto run = runProgram(KYRPAK_EXE, {}, dir.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out.substr(BANNER.size(), 21), "input file=qorl5.kyd\n");
    EXPECT_TRUE(fs::exists(dir / "qorl5.kyc"));

    fs::create_directory(dir / "songs");
    fs::create_directory(dir / "work");
    kyrtest::writeFile(dir / "songs" / "tune.kyr", SMALL_STREAM);
    run = runProgram(KYRPAK_EXE, {"../songs/tune.kyr"}, dir / "work");
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(kyrtest::readFile(dir / "songs" / "tune.kyc"), moduleFor(bytes({0, 0, 0}), 37));
    EXPECT_TRUE(noTemporaryFiles(dir / "work"));
    EXPECT_EQ(fs::directory_iterator(dir / "work"), fs::directory_iterator()) << "nothing left in the working folder";
}

TEST(CompilerRun, EmptyInputPrintsNothing) {
    const ScratchDir dir;
    kyrtest::writeFile(dir / "empty.kyr", {});
    const auto run = runProgram(KYRPAK_EXE, {"empty.kyr"}, dir.path());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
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

TEST_P(CompilerBadInput, ReportsAndWritesNoModule) {
    const auto& c = GetParam();
    const ScratchDir dir;
    if (!c.missing) kyrtest::writeFile(dir / "bad.kyr", c.content);
    const auto run = runProgram(KYRPAK_EXE, {"bad.kyr"}, dir.path());
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find("input/output error"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("'bad.kyr'"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.errorPart), std::string::npos) << run.err;
    EXPECT_EQ(run.out.rfind(BANNER, 0) == 0, c.bannerPrinted) << run.out;
    EXPECT_FALSE(fs::exists(dir / "bad.kyc"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompilerBadInput,
    testing::Values(BadInputCase{"missing", {}, true, false, "No such file or directory"},
                    BadInputCase{"one_byte", bytes({0xFF}), false, true, "shorter than"},
                    BadInputCase{"three_bytes", bytes({'K', 'Y', 'R'}), false, true, "shorter than"},
                    BadInputCase{"magic_only", bytes({'K', 'Y', 'R', 'D'}), false, true, "no terminator"},
                    BadInputCase{"strings_never_end", bytes({'K', 'Y', 'R', 'D', 'a', 0, 'b', 'c'}), false, true,
                                 "no terminator"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompilerRun, DirectoryAsInputIsAnError) {
    const ScratchDir dir;
    fs::create_directory(dir / "folder.kyr");
    const auto run = runProgram(KYRPAK_EXE, {"folder.kyr"}, dir.path());
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find("Is a directory"), std::string::npos) << run.err;
}

struct TakenNameCase {
    const char* name;
    const char* folder;  // the temporary file name taken by a folder
    Bytes stream;
    std::string out;           // the whole console up to the failure
    bool intermediateLeft;     // "temp" stays on disk
};

class CompilerTemporaryNameTaken : public testing::TestWithParam<TakenNameCase> {};

// A pass's output file is created before the pass runs: when that fails, the
// pass reports nothing, and the files written so far stay on disk.
TEST_P(CompilerTemporaryNameTaken, StopsBeforeThePassRuns) {
    const auto& c = GetParam();
    const ScratchDir dir;
    kyrtest::writeFile(dir / "s.kyr", c.stream);
    fs::create_directory(dir / c.folder);
    const auto run = runProgram(KYRPAK_EXE, {"s.kyr"}, dir.path());
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find(std::string("cannot create '") + c.folder + "'"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, BANNER + "input file=s.kyr\n" + c.out);
    EXPECT_EQ(fs::is_regular_file(dir / "temp"), c.intermediateLeft);
    EXPECT_FALSE(fs::exists(dir / "s.kyc"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompilerTemporaryNameTaken,
    testing::Values(
        // The invalid byte 0x20 would be reported by pass 1.
        TakenNameCase{"intermediate_file", "temp", bytes({0x20, 0xFF, 0xFF, 0xFB}), "", false},
        // Frame 1 sets the frequency back to its value: pass 2 would report the zero step.
        TakenNameCase{"channel_file", "tempkyr0",
                      bytes({0xA4, 0x22, 0xA0, 0x69, 0xFF, 0xA0, 0x6A, 0xA0, 0x69, 0xFF, 0xFB}),
                      "file=tempkyr0, IN size=11, OUT size=10", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompilerRun, ModuleThatCannotBeCreatedStopsTheRun) {
    const ScratchDir dir;
    kyrtest::writeFile(dir / "s.kyr", SMALL_STREAM);
    fs::create_directory(dir / "s.kyc");
    const auto run = runProgram(KYRPAK_EXE, {"s.kyr"}, dir.path());
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find("'s.kyc'"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_directory(dir / "s.kyc"));
}

TEST(CompilerRun, ModuleOnAFullDeviceIsNotLeftBehind) {
    const ScratchDir dir;
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    kyrtest::writeFile(dir / "s.kyr", SMALL_STREAM);
    fs::create_symlink("/dev/full", dir / "s.kyc");
    const auto run = runProgram(KYRPAK_EXE, {"s.kyr"}, dir.path());
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("total bytes="), std::string::npos);
}

// Channel 0 alone outgrows the 16-bit offsets: 25000 frames, each with a
// frequency never seen before and a new high byte, so nothing compresses.
TEST(CompilerRun, ModuleBeyondSixteenBitOffsetsIsRefused) {
    const ScratchDir dir;
    Bytes stream;
    for (int i = 0; i < 25000; ++i) {
        stream.insert(stream.end(), {0xA4, static_cast<std::uint8_t>(i % 256), 0xA0,
                                     static_cast<std::uint8_t>(i / 256), 0xFF});
    }
    kyrtest::writeFile(dir / "big.kyr", stream);
    const auto run = runProgram(KYRPAK_EXE, {"big.kyr"}, dir.path());
    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_NE(run.err.find("module too large"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("maxregswritten="), std::string::npos) << "the statistics still come";
    EXPECT_EQ(run.out.find("total bytes="), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "big.kyc"));
    EXPECT_TRUE(noTemporaryFiles(dir.path()));
}
