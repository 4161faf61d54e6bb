// kyrconv's passes in memory: the stream the program writes, and the DAC
// writes the stream cannot carry.
#include <gtest/gtest.h>

#include <filesystem>

#include "kyrconv/convert.hpp"
#include "kyrconv_fixtures.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using kyrtest::bytes;
using kyrtest::Bytes;

namespace {

// Needs ../shared/corpus.
TEST(ConvertGym, GivesTheProgramsStream) {
    const auto songs = kyrtest::corpusGymFiles();
    if (songs.empty()) GTEST_SKIP() << "corpus folder absent: " << kyrtest::corpusDir();
    for (const auto& gym : songs) {
        SCOPED_TRACE(gym.filename().string());
        const kyrtest::ScratchDir dir;
        // The program writes out.kyr into its working folder, here the scratch folder, and the
        // in-memory convertGym must give exactly the same bytes.
        ASSERT_EQ(kyrtest::runProgram(KYRCONV_EXE, {gym.string()}, dir.path()).exitStatus, 0);
        const auto converted = kyrconv::convertGym(kyrtest::readFile(gym));
        EXPECT_TRUE(converted.stream == kyrtest::readFile(dir / "out.kyr"));
        // Every corpus song must decode to its last byte rather than stop early at an unknown or
        // cut-short command.
        EXPECT_EQ(converted.stop, kyrconv::DecodeStop::EndOfData);
    }
}

TEST(ConvertGym, CountsDacWritesUpToWhereDecodingStops) {
    struct Case {
        const char* what;
        Bytes commands;
        std::int64_t dacWrites;
    };
    // Only port 0 writes (command 0x01) to register 0x2A count. Counting ends where decoding ends:
    // in the fourth case the write after the unknown 0x09 is left out, and in the fifth the 0x2A
    // write that lacks its data byte is left out.
    const std::vector<Case> cases = {
        {"port 0 DAC writes", bytes({0x01, 0x2A, 0x80, 0x00, 0x01, 0x2A, 0x7F, 0x00}), 2},
        {"port 1 register 0x2A is no DAC", bytes({0x02, 0x2A, 0x80, 0x00}), 0},
        {"a PSG byte 0x2A is no DAC", bytes({0x03, 0x2A, 0x00}), 0},
        {"none after an unknown command", bytes({0x01, 0x2A, 0x80, 0x09, 0x01, 0x2A, 0x80}), 1},
        {"none in a command cut short", bytes({0x01, 0x2A, 0x80, 0x01, 0x2A}), 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kyrconv::convertGym(kyrconvtest::gymFile(c.commands)).dacWrites, c.dacWrites) << c.what;
    }
}

}  // namespace

namespace {

// kyrconv --clock writes the stream of convertGym at that clock; a clock
// outside the range is a bad command line, and nothing is written.
TEST(ConvertGym, ClockOptionOfTheProgram) {
    const kyrtest::ScratchDir dir;
    const fs::path demo = fs::path(KYR_SOURCE_DIR) / "demo" / "demo.gym";
    const auto run = kyrtest::runProgram(KYRCONV_EXE, {"--clock", "4000000", demo.string()}, dir.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // The expected stream comes from the in-memory conversion at the same 4,000,000 Hz.
    const auto expected = kyrconv::convertGym(kyrtest::readFile(demo), *kyr::TargetClock::fromHz(4'000'000));
    EXPECT_TRUE(kyrtest::readFile(dir / "out.kyr") == expected.stream);
    // Without this check the equality above could pass without the clock changing anything.
    EXPECT_FALSE(expected.stream == kyrconv::convertGym(kyrtest::readFile(demo)).stream);
    // Removed so that the checks below show that each bad run wrote nothing itself.
    fs::remove(dir / "out.kyr");
    // The three bad lines are 12 Hz, 9,000,000 Hz in the joined --clock= form, and --clock
    // followed only by the song path. Each must end with 255 and name --clock on standard error.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--clock", "12", demo.string()},
                                                 std::vector<std::string>{"--clock=9000000", demo.string()},
                                                 std::vector<std::string>{"--clock", demo.string()}}) {
        const auto bad = kyrtest::runProgram(KYRCONV_EXE, args, dir.path());
        EXPECT_EQ(bad.exitStatus, 255) << args[1];
        EXPECT_NE(bad.err.find("--clock"), std::string::npos) << bad.err;
        EXPECT_FALSE(fs::exists(dir / "out.kyr"));
    }
}

}  // namespace
