// The converter as a whole: the driver's console text, statuses and output
// file, bad inputs through the built program, the corpus and the demo song.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <random>
#include <sstream>

#include "../../demo/demo_song.hpp"
#include "kyr/stream_format.hpp"
#include "kyrconv/driver.hpp"
#include "kyrconv_fixtures.hpp"
#include "stream_check.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using kyrtest::bytes;
using kyrtest::Bytes;
using kyrtest::hex;

namespace {

using kyrconvtest::BANNER;
using kyrconvtest::gymFile;

std::string sizeLines(long long gym, long long pure, long long sorted, long long last) {
    return "GYM size: " + std::to_string(gym) + "\nPure KYR size: " + std::to_string(pure) +
           "\nSorted chips KYR size: " + std::to_string(sorted) + "\nLast writes KYR size: " + std::to_string(last) +
           "\n";
}

bool runningAsRoot() { return ::geteuid() == 0; }

// --- stream checker ---------------------------------------------------------

using kyrtest::checkStream;

TEST(StreamChecker, RejectsBrokenStreams) {
    EXPECT_EQ(checkStream(bytes({0xFF, 0xFF, 0xFB})).error, "");
    EXPECT_EQ(checkStream(bytes({0xFF, 0xFF, 0x30, 1, 0xFD, 0x30, 1, 0xFF, 0xFB})).frames, 3);
    for (const auto& broken : {bytes({0xFF, 0xFF}), bytes({0xFF, 0xFB}), bytes({0xFF, 0xFF, 0xFC, 0xFB}),
                               bytes({0xFF, 0xFF, 0xFD, 0x30, 1, 0xFD, 0x31, 1, 0xFB}),
                               bytes({0xFF, 0xFF, 0xFD, 0xFF, 0xFB}), bytes({0xFF, 0xFF, 0x30, 1, 0x30, 2, 0xFB}),
                               bytes({0xFF, 0xFF, 0x06, 1, 0xFB}), bytes({0xFF, 0xFF, 0x28, 0xF4, 0xFB}),
                               bytes({0xFF, 0xFF, 0xFB, 0xFF, 0xFB}), bytes({0xFF, 0xFF, 0x30, 0xFB}),
                               bytes({0xFF, 0xFF, 0xFE, 0x00, 0xFB})}) {
        EXPECT_NE(checkStream(broken).error, "") << hex(broken);
    }
    // Key events may repeat; chips are counted apart.
    EXPECT_EQ(checkStream(bytes({0xFF, 0xFF, 0x28, 0xF0, 0x28, 0, 0x40, 1, 0xFD, 0x40, 1, 0xFB})).error, "");
}

// --- the end-to-end example ----------------------------------------------------

const Bytes EXAMPLE_GYM = gymFile(bytes({0x00, 0x00, 0x00, 0x01, 0xA4, 0x22, 0x01, 0xA0, 0x69, 0x01, 0x28, 0xF4, 0x02,
                                         0x30, 0x71, 0x00, 0x01, 0xA4, 0x2A, 0x01, 0xA0, 0x69, 0x00, 0x03, 0x8A, 0x03,
                                         0x12, 0x00}));
const char* const EXAMPLE_KYR =
    "FF FF 0A 0F 09 0F 08 0F 05 00 04 00 03 00 02 00 01 00 00 00 FD 09 0F 06 00 "
    "FF A4 22 A0 8F FD 28 F0 30 71 FF A4 2A A0 8F FF 01 01 00 2A FF FB";

TEST(ConverterRun, EndToEndExample) {
    ASSERT_EQ(EXAMPLE_GYM.size(), 284u);
    const kyrtest::ScratchDir dir;
    kyrtest::writeFile(dir / "song.gym", EXAMPLE_GYM);
    std::ostringstream console;
    std::ostringstream warnings;
    const int status = kyrconv::runConverter({(dir / "song.gym").string()}, console, dir / "result.kyr", warnings);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(console.str(), BANNER + sizeLines(284, 51, 48, 46));
    EXPECT_EQ(warnings.str(), "");
    EXPECT_EQ(hex(kyrtest::readFile(dir / "result.kyr")), EXAMPLE_KYR);
}

// The built program writes out.kyr in its working directory, replacing an
// older one, and looks only at its first argument.
TEST(ConverterRun, EndToEndExampleThroughTheProgram) {
    const kyrtest::ScratchDir dir;
    kyrtest::writeFile(dir / "song.gym", EXAMPLE_GYM);
    kyrtest::writeFile(dir / "out.kyr", Bytes(1000, 0x55));
    const auto run = kyrtest::runProgram(KYRCONV_EXE, {"song.gym", "ignored.gym"}, dir.path());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, BANNER + sizeLines(284, 51, 48, 46));
    EXPECT_EQ(run.err, "");
    const Bytes out = kyrtest::readFile(dir / "out.kyr");
    EXPECT_EQ(out.size(), 47u);
    EXPECT_EQ(hex(out), EXAMPLE_KYR);
    EXPECT_EQ(checkStream(out).error, "");
}

TEST(ConverterRun, NoArgumentPrintsOnlyTheBanner) {
    std::ostringstream console;
    const kyrtest::ScratchDir dir;
    EXPECT_EQ(kyrconv::runConverter({}, console, dir / "out.kyr"), -1);
    EXPECT_EQ(console.str(), BANNER);
    const auto run = kyrtest::runProgram(KYRCONV_EXE, {}, dir.path());
    EXPECT_EQ(run.exitStatus, 255);
    EXPECT_EQ(run.out, BANNER);
    EXPECT_FALSE(fs::exists(dir / "out.kyr"));
}

// --- bad and unusual inputs, through the program --------------------------------

const char* const ONE_WAIT_KYR =
    "FF FF 0A 0F 09 0F 08 0F 05 00 04 00 03 00 02 00 01 00 00 00 FD 09 0F 06 00 FF FB";
const char* const WRITE_THEN_WAIT_KYR =
    "FF FF 40 11 0A 0F 09 0F 08 0F 05 00 04 00 03 00 02 00 01 00 00 00 FD 09 0F 06 00 FF FB";

struct InputCase {
    const char* name;
    // Prepares the working folder; returns the arguments, or nothing to skip.
    std::function<std::optional<std::vector<std::string>>(const fs::path&)> setup;
    std::string out;  // after the banner
    int status;
    const char* kyr;  // out.kyr in hex, or nullptr when none may be written
    std::string err = "";
};

std::function<std::optional<std::vector<std::string>>(const fs::path&)> withFile(Bytes data) {
    return [data](const fs::path& dir) -> std::optional<std::vector<std::string>> {
        kyrtest::writeFile(dir / "in.gym", data);
        return std::vector<std::string>{"in.gym"};
    };
}

class BadInputTest : public testing::TestWithParam<InputCase> {};

TEST_P(BadInputTest, ReportsAndEndsWithItsStatus) {
    const auto& c = GetParam();
    const kyrtest::ScratchDir dir;
    const auto args = c.setup(dir.path());
    if (!args) GTEST_SKIP() << "case cannot be made here";
    const auto run = kyrtest::runProgram(KYRCONV_EXE, *args, dir.path());
    EXPECT_EQ(run.exitStatus, c.status);
    EXPECT_EQ(run.out, BANNER + c.out);
    EXPECT_EQ(run.err, c.err);
    if (c.kyr) {
        EXPECT_EQ(hex(kyrtest::readFile(dir / "out.kyr")), c.kyr);
    } else {
        EXPECT_FALSE(fs::exists(dir / "out.kyr"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputTest,
    testing::Values(
        InputCase{"missing_file", [](const fs::path&) { return std::optional(std::vector<std::string>{"none.gym"}); },
                  "Error: no such file.\n", 1, nullptr},
        InputCase{"directory",
                  [](const fs::path& dir) {
                      fs::create_directory(dir / "songs.gym");
                      return std::optional(std::vector<std::string>{"songs.gym"});
                  },
                  "Error: cannot read 'songs.gym': Is a directory.\n", 1, nullptr},
        InputCase{"unreadable_file",
                  [](const fs::path& dir) -> std::optional<std::vector<std::string>> {
                      if (runningAsRoot()) return std::nullopt;  // root reads it anyway
                      kyrtest::writeFile(dir / "locked.gym", EXAMPLE_GYM);
                      fs::permissions(dir / "locked.gym", fs::perms::none);
                      return std::vector<std::string>{"locked.gym"};
                  },
                  "Error: no such file.\n", 1, nullptr},
        // Opens, then fails to read: the program's own memory from address 0.
        InputCase{"read_fails",
                  [](const fs::path&) -> std::optional<std::vector<std::string>> {
                      if (!fs::exists("/proc/self/mem")) return std::nullopt;
                      return std::vector<std::string>{"/proc/self/mem"};
                  },
                  "Error: cannot read '/proc/self/mem': Input/output error.\n", 1, nullptr},
        InputCase{"too_large",
                  [](const fs::path& dir) -> std::optional<std::vector<std::string>> {
                      // Sparse: no data blocks are written.
                      kyrtest::writeFile(dir / "huge.gym", {});
                      std::error_code ec;
                      fs::resize_file(dir / "huge.gym", std::uintmax_t{1} << 31, ec);
                      if (ec) return std::nullopt;
                      return std::vector<std::string>{"huge.gym"};
                  },
                  "Error: file too large: more than 67108864 bytes.\n", 1, nullptr},
        InputCase{"empty_file", withFile({}), sizeLines(0, 1, 2, 2), 0, "FF FF FB"},
        // Up to 256 bytes are header only: nothing is decoded.
        InputCase{"one_byte", withFile(bytes({0x50})), sizeLines(1, 1, 2, 2), 0, "FF FF FB"},
        InputCase{"255_bytes", withFile(Bytes(255, 0x01)), sizeLines(255, 1, 2, 2), 0, "FF FF FB"},
        InputCase{"256_bytes", withFile(Bytes(256, 0x50)), sizeLines(256, 1, 2, 2), 0, "FF FF FB"},
        InputCase{"257_bytes_one_wait", withFile(gymFile(bytes({0x00}), 0x50)), sizeLines(257, 25, 26, 26), 0,
                  ONE_WAIT_KYR},
        InputCase{"command_cut_short", withFile(gymFile(bytes({0x01, 0x40, 0x11, 0x00, 0x01, 0xA4}))),
                  sizeLines(262, 27, 28, 28), 0, WRITE_THEN_WAIT_KYR, "Warning: command cut short at end of file.\n"},
        InputCase{"psg_command_cut_short", withFile(gymFile(bytes({0x01, 0x40, 0x11, 0x00, 0x03}))),
                  sizeLines(261, 27, 28, 28), 0, WRITE_THEN_WAIT_KYR, "Warning: command cut short at end of file.\n"},
        InputCase{"unknown_command",
                  withFile(gymFile(bytes({0x01, 0x40, 0x11, 0x00, 0x50, 0x01, 0x40, 0x22, 0x00}))),
                  "GYM size: 265\nError: unknown code 80 in stream.\nPure KYR size: 27\nSorted chips KYR size: "
                  "28\nLast writes KYR size: 28\n",
                  0, WRITE_THEN_WAIT_KYR}),
    [](const auto& info) { return std::string(info.param.name); });

// --- big inputs ------------------------------------------------------------------

constexpr std::size_t BIG_SIZE = 50u << 20;

TEST(ConverterRunSlow, FiftyMegabytesOfRandomBytes) {
    const kyrtest::ScratchDir dir;
    std::mt19937 rng(20240601);
    Bytes data(BIG_SIZE);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    kyrtest::writeFile(dir / "noise.gym", data);
    const auto run = kyrtest::runProgram(KYRCONV_EXE, {"noise.gym"}, dir.path());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out.rfind(BANNER + "GYM size: 52428800\n", 0), 0u) << run.out;
    EXPECT_EQ(checkStream(kyrtest::readFile(dir / "out.kyr")).error, "");
}

// Random but well-formed commands, weighted like real logs (many register
// writes per wait), so that every pass works through the whole file.
TEST(ConverterRunSlow, FiftyMegabytesOfValidCommands) {
    const kyrtest::ScratchDir dir;
    std::mt19937 rng(77);
    Bytes data(428, 0);
    data.reserve(BIG_SIZE + 3);
    while (data.size() < BIG_SIZE) {
        const unsigned kind = rng() % 16;
        if (kind == 0) {
            data.push_back(0x00);
        } else if (kind <= 3) {
            data.push_back(0x03);
            data.push_back(static_cast<std::uint8_t>(rng()));
        } else {
            data.push_back(static_cast<std::uint8_t>(1 + (kind & 1)));
            data.push_back(static_cast<std::uint8_t>(rng()));
            data.push_back(static_cast<std::uint8_t>(rng()));
        }
    }
    data.resize(BIG_SIZE);  // may cut the last command short
    kyrtest::writeFile(dir / "valid.gym", data);
    const auto run = kyrtest::runProgram(KYRCONV_EXE, {"valid.gym"}, dir.path());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out.find("Error"), std::string::npos) << run.out;
    const Bytes out = kyrtest::readFile(dir / "out.kyr");
    const auto check = checkStream(out);
    EXPECT_EQ(check.error, "");
    EXPECT_NE(run.out.find("Last writes KYR size: " + std::to_string(out.size() - 1) + "\n"), std::string::npos);
    EXPECT_GT(check.frames, 500000);
}

// --- output that cannot be written -------------------------------------------------

struct OutputCase {
    const char* name;
    std::function<bool(const fs::path&)> setup;  // false: cannot be made here
    std::string message;
    bool outputNameRemains;  // what was there before stays (a folder), else nothing
};

class BadOutputTest : public testing::TestWithParam<OutputCase> {};

TEST_P(BadOutputTest, ReportsAndLeavesNoPartialFile) {
    const auto& c = GetParam();
    const kyrtest::ScratchDir dir;
    kyrtest::writeFile(dir / "song.gym", EXAMPLE_GYM);
    if (!c.setup(dir.path())) GTEST_SKIP() << "case cannot be made here";
    const auto run = kyrtest::runProgram(KYRCONV_EXE, {"song.gym"}, dir.path());
    fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, BANNER + sizeLines(284, 51, 48, 46) + "Error: cannot write 'out.kyr': " + c.message + ".\n");
    const auto status = fs::symlink_status(dir / "out.kyr");
    if (c.outputNameRemains) {
        EXPECT_TRUE(fs::is_directory(status));
    } else {
        EXPECT_FALSE(fs::exists(status));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadOutputTest,
    testing::Values(
        // A full disk: the write only fails when the buffer is flushed.
        OutputCase{"full_device",
                   [](const fs::path& dir) {
                       if (!fs::exists("/dev/full")) return false;
                       fs::create_symlink("/dev/full", dir / "out.kyr");
                       return true;
                   },
                   "No space left on device", false},
        OutputCase{"name_taken_by_a_folder",
                   [](const fs::path& dir) { return fs::create_directory(dir / "out.kyr"); }, "Is a directory", true},
        OutputCase{"unwritable_folder",
                   [](const fs::path& dir) {
                       if (runningAsRoot()) return false;  // root writes anyway
                       fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
                       return true;
                   },
                   "Permission denied", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConverterRun, OutputFolderMissing) {
    const kyrtest::ScratchDir dir;
    kyrtest::writeFile(dir / "song.gym", EXAMPLE_GYM);
    std::ostringstream console;
    const fs::path target = dir / "absent" / "out.kyr";
    EXPECT_EQ(kyrconv::runConverter({(dir / "song.gym").string()}, console, target), 2);
    EXPECT_NE(console.str().find("Error: cannot write '" + target.string() + "': No such file or directory.\n"),
              std::string::npos);
}

// --- corpus --------------------------------------------------------------------------

long long printedSize(const std::string& out, const std::string& label) {
    const auto at = out.find(label);
    if (at == std::string::npos) return -1;
    return std::stoll(out.substr(at + label.size()));
}

TEST(ConverterRunSlow, CorpusConvertsToWellFormedStreams) {
    const auto files = kyrtest::corpusGymFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << kyrtest::corpusDir();
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const kyrtest::ScratchDir dir;
        const auto run = kyrtest::runProgram(KYRCONV_EXE, {file.string()}, dir.path());
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.out.find("Error"), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");
        const Bytes out = kyrtest::readFile(dir / "out.kyr");
        const auto check = checkStream(out);
        EXPECT_EQ(check.error, "");
        EXPECT_EQ(printedSize(run.out, "GYM size: "), static_cast<long long>(fs::file_size(file)));
        EXPECT_EQ(printedSize(run.out, "Last writes KYR size: "), static_cast<long long>(out.size()) - 1);
        EXPECT_GT(check.keyEvents[0], 0);
    }
}

// --- demo song -------------------------------------------------------------------------

// Number of waits in a GYM log, walking its commands from offset 256.
int countWaits(const Bytes& gym) {
    int waits = 0;
    std::size_t p = 256;
    while (p < gym.size()) {
        const std::uint8_t command = gym[p];
        if (command == 0x00) ++waits;
        p += command == 0x00 ? 1 : command == 0x03 ? 2 : 3;
    }
    return waits;
}

TEST(DemoSong, CommittedFileMatchesTheGenerator) {
    const Bytes generated = demo::makeDemoGym();
    EXPECT_EQ(generated, kyrtest::readFile(fs::path(KYR_SOURCE_DIR) / "demo" / "demo.gym"));
    ASSERT_GT(generated.size(), 428u);
    EXPECT_EQ(std::string(generated.begin(), generated.begin() + 4), "GYMX");
    // Header bytes from 256 on are zero: they decode as leading waits only.
    EXPECT_TRUE(std::all_of(generated.begin() + 256, generated.begin() + 428, [](auto b) { return b == 0; }));
    const int waits = countWaits(generated);
    EXPECT_GE(waits, 10 * 60);
    EXPECT_LE(waits, 20 * 60 + 172);
    for (std::size_t p = 428; p < generated.size();) {
        ASSERT_LE(generated[p], 0x03) << "offset " << p;
        p += generated[p] == 0x00 ? 1 : generated[p] == 0x03 ? 2 : 3;
    }

    // The built generator writes the same bytes (it is built with the demo target).
    const fs::path generator = fs::path(KYRCONV_EXE).parent_path().parent_path() / "demo" / "make_demo_gym";
    if (fs::exists(generator)) {
        const kyrtest::ScratchDir dir;
        const auto run = kyrtest::runProgram(generator.string(), {"demo.gym"}, dir.path());
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(kyrtest::readFile(dir / "demo.gym"), generated);
    }
}

TEST(DemoSong, Converts) {
    const kyrtest::ScratchDir dir;
    const auto run =
        kyrtest::runProgram(KYRCONV_EXE, {(fs::path(KYR_SOURCE_DIR) / "demo" / "demo.gym").string()}, dir.path());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out.find("Error"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
    const auto check = checkStream(kyrtest::readFile(dir / "out.kyr"));
    EXPECT_EQ(check.error, "");
    // Notes on both chips, operator setup, frequencies, PSG tones and noise.
    EXPECT_GT(check.keyEvents[0], 0);
    EXPECT_GT(check.keyEvents[1], 0);
    for (const int reg : {0x30, 0x9C, 0xA0, 0xA4, 0xB0, 0x00, 0x01, 0x08}) EXPECT_TRUE(check.registers[0].count(reg)) << reg;
    for (const int reg : {0x31, 0xA1, 0xA5, 0x06, 0x09}) EXPECT_TRUE(check.registers[1].count(reg)) << reg;
}

}  // namespace
