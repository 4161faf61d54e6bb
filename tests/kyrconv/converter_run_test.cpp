// The converter as a whole: the driver's console text, statuses and output
// file, bad inputs through the built program, the corpus and the demo song.
#include <gtest/gtest.h>

#include "kyr/version.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// These are the four size lines printed after the banner. The last-writes size is one less than
// the file written: 46 for the example's 47-byte out.kyr.
std::string sizeLines(long long gym, long long pure, long long sorted, long long last) {
    return "GYM size: " + std::to_string(gym) + "\nPure KYR size: " + std::to_string(pure) +
           "\nSorted chips KYR size: " + std::to_string(sorted) + "\nLast writes KYR size: " + std::to_string(last) +
           "\n";
}

// An effective user id of 0 ignores permission bits, so the cases that depend on a refusal skip
// when it is 0.
bool runningAsRoot() { return ::geteuid() == 0; }

// --- stream checker ---------------------------------------------------------

using kyrtest::checkStream;

TEST(StreamChecker, RejectsBrokenStreams) {
    // An empty error means the checker accepts the stream; every broken stream below must give a
    // message instead.
    EXPECT_EQ(checkStream(bytes({0xFF, 0xFF, 0xFB})).error, "");
    // The checker also counts frames, and this nine-byte stream holds three.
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
// The stream is 47 bytes, as checked below. The GYM's A0 69 writes come out as A0 8F: F-number
// 0x269 = 617 scaled by 17/16 gives 655 = 0x28F.
const char* const EXAMPLE_KYR =
    "FF FF 0A 0F 09 0F 08 0F 05 00 04 00 03 00 02 00 01 00 00 00 FD 09 0F 06 00 "
    "FF A4 22 A0 8F FD 28 F0 30 71 FF A4 2A A0 8F FF 01 01 00 2A FF FB";

TEST(ConverterRun, EndToEndExample) {
    // That is 256 bytes of header and 28 bytes of commands.
    ASSERT_EQ(EXAMPLE_GYM.size(), 284u);
    const kyrtest::ScratchDir dir;
    kyrtest::writeFile(dir / "song.gym", EXAMPLE_GYM);
    std::ostringstream console;
    std::ostringstream warnings;
    // Arguments, console, output path and warning stream are all passed in, so nothing here
    // depends on the working folder.
    const int status = kyrconv::runConverter({(dir / "song.gym").string()}, console, dir / "result.kyr", warnings);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(console.str(), BANNER + sizeLines(284, 51, 48, 46));
    EXPECT_EQ(warnings.str(), "");
    // hex gives space-separated uppercase bytes, the form EXAMPLE_KYR is written in.
    EXPECT_EQ(hex(kyrtest::readFile(dir / "result.kyr")), EXAMPLE_KYR);
}

// The built program writes out.kyr in its working directory, replacing an
// older one; nothing else is left there.
TEST(ConverterRun, EndToEndExampleThroughTheProgram) {
    const kyrtest::ScratchDir dir;
    kyrtest::writeFile(dir / "song.gym", EXAMPLE_GYM);
    // A stale 1000-byte out.kyr: the 47-byte result below shows it was replaced rather than
    // overwritten in place.
    kyrtest::writeFile(dir / "out.kyr", Bytes(1000, 0x55));
    const auto run = kyrtest::runProgram(KYRCONV_EXE, {"song.gym"}, dir.path());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, BANNER + sizeLines(284, 51, 48, 46));
    EXPECT_EQ(run.err, "");
    const Bytes out = kyrtest::readFile(dir / "out.kyr");
    // One byte more than the 46 printed as the last-writes size.
    EXPECT_EQ(out.size(), 47u);
    EXPECT_EQ(hex(out), EXAMPLE_KYR);
    EXPECT_EQ(checkStream(out).error, "");
    std::vector<std::string> names;
    // Listing the folder catches a leftover temporary out.kyr.part.
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"out.kyr", "song.gym"})) << "no out.kyr.part is left";
}

// The console shows the banner, and nothing else goes to standard output;
// the usage goes to standard error.  --help, -h and --version count only
// as the sole argument.
TEST(ConverterRun, CommandLines) {
    const kyrtest::ScratchDir dir;
    kyrtest::writeFile(dir / "song.gym", EXAMPLE_GYM);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;      // the whole of standard output
        const char* errPart;  // in standard error
    };
    // No arguments and two arguments both fail with 255 after the banner. --version alone prints
    // only the version line, without the banner. --help next to a song counts as just a second
    // argument.
    const Case cases[] = {
        {{}, 255, BANNER, "Usage: kyrconv [--clock HZ] SONG.gym"},
        {{"song.gym", "extra.gym"}, 255, BANNER, "kyrconv: one GYM file, not 2 arguments\nUsage:"},
        {{"--version"}, 0, kyr::versionLine("kyrconv"), ""},
        {{"--help", "song.gym"}, 255, BANNER, "not 2 arguments"},
    };
    for (const Case& c : cases) {
        const auto run = kyrtest::runProgram(KYRCONV_EXE, c.args, dir.path());
        // Exit statuses are 8-bit, so the driver's -1 shows up here as 255.
        EXPECT_EQ(run.exitStatus, c.status) << c.errPart;
        EXPECT_EQ(run.out, c.out);
        EXPECT_NE(run.err.find(c.errPart), std::string::npos) << run.err;
        // No case here converts anything, so no out.kyr may appear.
        EXPECT_FALSE(fs::exists(dir / "out.kyr"));
    }
    // On their own, --help and -h print the usage to standard output and succeed.
    for (const char* help : {"--help", "-h"}) {
        const auto run = kyrtest::runProgram(KYRCONV_EXE, {help}, dir.path());
        EXPECT_EQ(run.exitStatus, 0);
        // rfind at position 0 checks that standard output starts with the usage line.
        EXPECT_EQ(run.out.rfind("Usage: kyrconv [--clock HZ] SONG.gym\n", 0), 0u) << run.out;
        EXPECT_NE(run.out.find("Exit status"), std::string::npos);
    }
    std::ostringstream console;
    std::ostringstream diagnostics;
    // The driver returns -1 when given no arguments, yet it still prints the banner first.
    EXPECT_EQ(kyrconv::runConverter({}, console, dir / "out.kyr", diagnostics), -1);
    EXPECT_EQ(console.str(), BANNER);
}

// --- bad and unusual inputs, through the program --------------------------------

const char* const ONE_WAIT_KYR =
    "FF FF 0A 0F 09 0F 08 0F 05 00 04 00 03 00 02 00 01 00 00 00 FD 09 0F 06 00 FF FB";
// This is ONE_WAIT_KYR with the FM write 40 11 placed right after the leading FF FF.
const char* const WRITE_THEN_WAIT_KYR =
    "FF FF 40 11 0A 0F 09 0F 08 0F 05 00 04 00 03 00 02 00 01 00 00 00 FD 09 0F 06 00 FF FB";

// Describes one program run: its arguments, the whole standard output after the banner, the exit
// status, the expected out.kyr, and the exact standard error, which is empty by default.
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
    // The bytes are captured by value because the lambda runs later, inside each test's own
    // scratch folder.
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
    // A nullopt from setup means this case cannot be made on this system.
    if (!args) GTEST_SKIP() << "case cannot be made here";
    const auto run = kyrtest::runProgram(KYRCONV_EXE, *args, dir.path());
    EXPECT_EQ(run.exitStatus, c.status);
    // Even failing runs print the banner first.
    EXPECT_EQ(run.out, BANNER + c.out);
    EXPECT_EQ(run.err, c.err);
    if (c.kyr) {
        EXPECT_EQ(hex(kyrtest::readFile(dir / "out.kyr")), c.kyr);
    } else {
        EXPECT_FALSE(fs::exists(dir / "out.kyr"));
    }
}

// A GYM file with the "GYMX" header, commands from byte 256 on.
Bytes gymxFile(const Bytes& commands) {
    // Takes gymFile's 256-byte header and replaces its first four bytes with GYMX.
    Bytes file = gymFile(commands);
    std::copy_n("GYMX", 4, file.begin());
    return file;
}

Bytes firstBytes(Bytes data, std::size_t count) {
    // resize would also pad with zeros if count were larger; in these cases it only cuts.
    data.resize(count);
    return data;
}

// Sixteen waits and more: a log that goes bad only later is still a GYM log.
Bytes laterUnknownCommand() {
    // The file is 256 bytes of header plus 3 + 16 + 5 command bytes, 280 in all. The unknown 0x50
    // (80) sits at byte 256 + 19 = 275, as the case below expects.
    Bytes commands = bytes({0x01, 0x40, 0x11});
    commands.insert(commands.end(), 16, 0x00);
    commands.insert(commands.end(), {0x50, 0x01, 0x40, 0x22, 0x00});
    return gymFile(commands);
}

// Input errors exit 1 and write no out.kyr; cut-short commands, a later unknown command and DAC
// writes only warn, exit 0 and still write. Codes in messages are decimal, so 0x50 reads 80. The
// sizes work out as 262 = 256 + 6, 261 = 256 + 5 and 272 = 256 + 16. The DAC case counts its three
// register 0x2A writes, and the 0x2B write is not among them.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputTest,
    testing::Values(
        InputCase{"missing_file", [](const fs::path&) { return std::optional(std::vector<std::string>{"none.gym"}); },
                  "Error: no such file.\n", 1, nullptr, "kyrconv: cannot open 'none.gym': No such file or directory\n"},
        InputCase{"directory",
                  [](const fs::path& dir) {
                      // A folder named like a song opens but cannot be read, so the console and
                      // standard error both say Is a directory.
                      fs::create_directory(dir / "songs.gym");
                      return std::optional(std::vector<std::string>{"songs.gym"});
                  },
                  "Error: cannot read 'songs.gym': Is a directory.\n", 1, nullptr,
                  "kyrconv: cannot read 'songs.gym': Is a directory\n"},
        InputCase{"unreadable_file",
                  [](const fs::path& dir) -> std::optional<std::vector<std::string>> {
                      if (runningAsRoot()) return std::nullopt;  // root reads it anyway
                      kyrtest::writeFile(dir / "locked.gym", EXAMPLE_GYM);
                      // With no rights at all, opening fails, and the console reuses its
                      // no-such-file line for the refusal.
                      fs::permissions(dir / "locked.gym", fs::perms::none);
                      return std::vector<std::string>{"locked.gym"};
                  },
                  "Error: no such file.\n", 1, nullptr, "kyrconv: cannot open 'locked.gym': Permission denied\n"},
        // Opens, then fails to read: the program's own memory from address 0.
        InputCase{"read_fails",
                  [](const fs::path&) -> std::optional<std::vector<std::string>> {
                      // /proc/self/mem exists only where procfs is mounted; elsewhere the case
                      // skips.
                      if (!fs::exists("/proc/self/mem")) return std::nullopt;
                      return std::vector<std::string>{"/proc/self/mem"};
                  },
                  "Error: cannot read '/proc/self/mem': Input/output error.\n", 1, nullptr,
                  "kyrconv: cannot read '/proc/self/mem': Input/output error\n"},
        InputCase{"too_large",
                  [](const fs::path& dir) -> std::optional<std::vector<std::string>> {
                      // Sparse: no data blocks are written.
                      kyrtest::writeFile(dir / "huge.gym", {});
                      // The error_code form reports a refusal instead of throwing it.
                      std::error_code ec;
                      // 2^31 = 2147483648 bytes is well past the limit of 67108864 = 2^26. A file
                      // system that refuses this size makes the case skip.
                      fs::resize_file(dir / "huge.gym", std::uintmax_t{1} << 31, ec);
                      if (ec) return std::nullopt;
                      return std::vector<std::string>{"huge.gym"};
                  },
                  "Error: file too large: more than 67108864 bytes.\n", 1, nullptr,
                  "kyrconv: file too large 'huge.gym': 2147483648 bytes, more than the limit of 67108864 bytes\n"},
        // No commands behind the header space: nothing to convert.
        InputCase{"header_only", withFile(Bytes(256, 0x00)), "", 1, nullptr,
                  "kyrconv: in.gym is not a GYM log: its bytes fit none of the files these programs read\n"},
        InputCase{"gymx_header_cut_short", withFile(firstBytes(gymxFile({}), 200)), "", 1,
                  nullptr, "kyrconv: in.gym holds no GYM commands: they start at byte 256, behind the header\n"},
        InputCase{"first_command_unknown", withFile(gymxFile(bytes({0x50, 0x01, 0x40, 0x11, 0x00}))), "", 1, nullptr,
                  "kyrconv: in.gym is not a GYM log kyrconv can read: its first command, at byte 256, is 80, not a "
                  "GYM command (0 to 3)\n"},
        // Up to 256 bytes of header space, then commands: the first 256 bytes are never read.
        InputCase{"257_bytes_one_wait", withFile(gymFile(bytes({0x00}), 0x50)), sizeLines(257, 25, 26, 26), 0,
                  ONE_WAIT_KYR},
        InputCase{"command_cut_short", withFile(gymFile(bytes({0x01, 0x40, 0x11, 0x00, 0x01, 0xA4}))),
                  sizeLines(262, 27, 28, 28), 0, WRITE_THEN_WAIT_KYR, "Warning: command cut short at end of file.\n"},
        InputCase{"psg_command_cut_short", withFile(gymFile(bytes({0x01, 0x40, 0x11, 0x00, 0x03}))),
                  sizeLines(261, 27, 28, 28), 0, WRITE_THEN_WAIT_KYR, "Warning: command cut short at end of file.\n"},
        // The music before an unknown command is kept; the console line is
        // the one it always was, the warning says where and what.
        InputCase{"unknown_command_later", withFile(laterUnknownCommand()),
                  "GYM size: 280\nError: unknown code 80 in stream.\nPure KYR size: 57\nSorted chips KYR size: "
                  "58\nLast writes KYR size: 43\n",
                  0,
                  "FF FF 40 11 0A 0F 09 0F 08 0F 05 00 04 00 03 00 02 00 01 00 00 00 FD 09 0F 06 00 FF FF FF FF FF FF "
                  "FF FF FF FF FF FF FF FF FF FF FB",
                  "Warning: unknown command 80 at byte 275 of in.gym: the music before it is converted, the rest is "
                  "left out.\n"},
        // DAC sample writes (port 0, register 2A) cannot be played by the target chips.
        InputCase{"dac_samples_dropped",
                  withFile(gymFile(bytes({0x01, 0x2B, 0x80, 0x01, 0x2A, 0x10, 0x01, 0x2A, 0x90, 0x01, 0x40, 0x11,
                                          0x01, 0x2A, 0x00, 0x00}))),
                  sizeLines(272, 27, 28, 28), 0, WRITE_THEN_WAIT_KYR,
                  "Warning: dropped 3 DAC sample writes: drums or samples played through the DAC are not "
                  "converted.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A log behind zero header space that goes bad early converts as the same
// commands behind a "GYMX" header do: up to the unknown command, with its warning.
TEST(ConverterRun, EarlyUnknownCommandBehindZerosConvertsUpToIt) {
    struct EarlyStop {
        Bytes commands;
        int unknownCode;
        std::size_t stopAt;  // offset of the unknown command in the file
    };
    Bytes sixteenth;
    // Fifteen port 1 writes take 45 bytes, so the unknown 0xB5 is the sixteenth command, at 256 +
    // 45 = 301. The first song's 0x57 sits at 256 + 4 = 260.
    for (int i = 0; i < 15; ++i) sixteenth.insert(sixteenth.end(), {0x02, 0xB4, 0xC0});
    sixteenth.insert(sixteenth.end(), {0xB5, 0x01, 0x28, 0xF0, 0x00});
    for (const EarlyStop& song : {EarlyStop{bytes({0x01, 0x28, 0xF0, 0x00, 0x57}), 0x57, 260}, EarlyStop{sixteenth, 0xB5, 301}}) {
        const kyrtest::ScratchDir dir;
        kyrtest::writeFile(dir / "zeros.gym", gymFile(song.commands));
        kyrtest::writeFile(dir / "gymx.gym", gymxFile(song.commands));
        const auto zeros = kyrtest::runProgram(KYRCONV_EXE, {"zeros.gym"}, dir.path());
        // Read before the GYMX run overwrites out.kyr in the same folder.
        const Bytes zerosStream = kyrtest::readFile(dir / "out.kyr");
        const auto gymx = kyrtest::runProgram(KYRCONV_EXE, {"gymx.gym"}, dir.path());
        EXPECT_EQ(zeros.exitStatus, 0);
        EXPECT_NE(zeros.out.find("Error: unknown code " + std::to_string(song.unknownCode) + " in stream.\n"),
                  std::string::npos)
            << zeros.out;
        // Standard output, banner and size lines included, must not depend on which header the
        // file has.
        EXPECT_EQ(zeros.out, gymx.out);
        // Only the zeros run's standard error is checked exactly, because the warning names its
        // own file.
        EXPECT_EQ(zeros.err, "Warning: unknown command " + std::to_string(song.unknownCode) + " at byte " +
                                 std::to_string(song.stopAt) +
                                 " of zeros.gym: the music before it is converted, the rest is left out.\n");
        EXPECT_EQ(zerosStream, kyrtest::readFile(dir / "out.kyr"));
    }
}

// --- big inputs ------------------------------------------------------------------

constexpr std::size_t BIG_SIZE = 50u << 20;

// Noise is refused; behind a GYM header, the same noise is decoded up to its
// first unknown command.
TEST(ConverterRunSlow, FiftyMegabytesOfRandomBytes) {
    const kyrtest::ScratchDir dir;
    // A fixed seed keeps the 50 MiB of noise the same on every run.
    std::mt19937 rng(20240601);
    Bytes data(BIG_SIZE);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    kyrtest::writeFile(dir / "noise.gym", data);
    auto run = kyrtest::runProgram(KYRCONV_EXE, {"noise.gym"}, dir.path());
    // Without a header, the noise fails the check for a GYM log, and the banner is all that is
    // printed.
    EXPECT_EQ(run.exitStatus, kyrconv::EXIT_INPUT_ERROR);
    EXPECT_EQ(run.out, BANNER);
    EXPECT_NE(run.err.find("noise.gym is not a GYM log"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "out.kyr"));

    const Bytes header = gymxFile({});
    std::copy(header.begin(), header.end(), data.begin());
    // Commands start at byte 256; putting a wait there makes the first command a known one.
    data[header.size()] = 0x00;  // a wait, so that the first command is one
    kyrtest::writeFile(dir / "noise.gym", data);
    run = kyrtest::runProgram(KYRCONV_EXE, {"noise.gym"}, dir.path());
    EXPECT_EQ(run.exitStatus, 0);
    // 52428800 is BIG_SIZE, which is 50 × 2^20.
    EXPECT_EQ(run.out.rfind(BANNER + "GYM size: 52428800\n", 0), 0u) << run.out;
    // The part decoded before the first unknown command must still be a well-formed stream.
    EXPECT_EQ(checkStream(kyrtest::readFile(dir / "out.kyr")).error, "");
}

// Random but well-formed commands, weighted like real logs (many register
// writes per wait), so that every pass works through the whole file.
TEST(ConverterRunSlow, FiftyMegabytesOfValidCommands) {
    const kyrtest::ScratchDir dir;
    std::mt19937 rng(77);
    // 256 bytes of header plus 172 zeros that decode as waits, the same layout the demo song has.
    Bytes data(428, 0);
    // Each loop step adds at most 3 bytes to a size still below BIG_SIZE, so the vector never
    // holds more than BIG_SIZE + 2 bytes.
    data.reserve(BIG_SIZE + 3);
    while (data.size() < BIG_SIZE) {
        // Of the 16 kinds, 0 is a wait, 1 to 3 a 0x03 command with one data byte, and 4 to 15 a
        // 0x01 or 0x02 write, picked by the low bit, with two data bytes.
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
    // No unknown-command or other error line may appear for this log.
    EXPECT_EQ(run.out.find("Error"), std::string::npos) << run.out;
    const Bytes out = kyrtest::readFile(dir / "out.kyr");
    const auto check = checkStream(out);
    EXPECT_EQ(check.error, "");
    // The printed last-writes size is one less than the size of the file written.
    EXPECT_NE(run.out.find("Last writes KYR size: " + std::to_string(out.size() - 1) + "\n"), std::string::npos);
    // At about 43/16 bytes per command the log holds some 19.5 million commands, one in 16 of them
    // a wait: about 1.2 million, well above this bound.
    EXPECT_GT(check.frames, 500000);
}

// --- output that cannot be written -------------------------------------------------

struct OutputCase {
    const char* name;
    std::function<bool(const fs::path&)> setup;  // false: cannot be made here
    // The system's reason, as printed after "cannot write 'out.kyr': ".
    std::string message;
    // What stands at out.kyr afterwards: what was there before, or nothing.
    fs::file_type left;
};

class BadOutputTest : public testing::TestWithParam<OutputCase> {};

TEST_P(BadOutputTest, ReportsAndLeavesNoPartialFile) {
    const auto& c = GetParam();
    const kyrtest::ScratchDir dir;
    kyrtest::writeFile(dir / "song.gym", EXAMPLE_GYM);
    if (!c.setup(dir.path())) GTEST_SKIP() << "case cannot be made here";
    const auto run = kyrtest::runProgram(KYRCONV_EXE, {"song.gym"}, dir.path());
    // Restores the owner's rights that unwritable_folder takes away, so the scratch folder can be
    // emptied afterwards.
    fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::add);
    // Status 2 marks a failed write, distinct from the 1 of an input error.
    EXPECT_EQ(run.exitStatus, 2);
    // The write fails only after conversion, so all four size lines come before the error line.
    EXPECT_EQ(run.out, BANNER + sizeLines(284, 51, 48, 46) + "Error: cannot write 'out.kyr': " + c.message + ".\n");
    // symlink_status does not follow a link, so the full_device case sees the link itself.
    EXPECT_EQ(fs::symlink_status(dir / "out.kyr").type(), c.left);
    EXPECT_FALSE(fs::exists(dir / "out.kyr.part"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadOutputTest,
    testing::Values(
        // A device is written in place, never replaced: the link to it stays.
        OutputCase{"full_device",
                   [](const fs::path& dir) {
                       if (!fs::exists("/dev/full")) return false;
                       // Every write through this link to /dev/full fails for lack of space.
                       fs::create_symlink("/dev/full", dir / "out.kyr");
                       return true;
                   },
                   "No space left on device", fs::file_type::symlink},
        OutputCase{"name_taken_by_a_folder",
                   [](const fs::path& dir) { return fs::create_directory(dir / "out.kyr"); }, "Is a directory",
                   fs::file_type::directory},
        OutputCase{"unwritable_folder",
                   [](const fs::path& dir) {
                       if (runningAsRoot()) return false;  // root writes anyway
                       // Read and enter rights only, so no file can be created in the folder and
                       // none can be left behind.
                       fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
                       return true;
                   },
                   "Permission denied", fs::file_type::not_found}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConverterRun, OutputFolderMissing) {
    const kyrtest::ScratchDir dir;
    kyrtest::writeFile(dir / "song.gym", EXAMPLE_GYM);
    std::ostringstream console;
    std::ostringstream diagnostics;
    const fs::path target = dir / "absent" / "out.kyr";
    // The output path names a folder that does not exist, and the error message gives the whole
    // path.
    EXPECT_EQ(kyrconv::runConverter({(dir / "song.gym").string()}, console, target, diagnostics), 2);
    EXPECT_NE(console.str().find("Error: cannot write '" + target.string() + "': No such file or directory.\n"),
              std::string::npos);
}

// A console on a full disk: one message, and no out.kyr.
TEST(ConverterRun, FullStandardOutputIsSaidOnce) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const kyrtest::ScratchDir dir;
    kyrtest::writeFile(dir / "song.gym", EXAMPLE_GYM);
    // The shell sends the program's standard output to /dev/full, where every write fails.
    const auto run = kyrtest::runProgram("/bin/sh", {"-c", std::string(KYRCONV_EXE) + " song.gym > /dev/full"}, dir.path());
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err, "kyrconv: cannot write standard output: No space left on device\n");
    EXPECT_FALSE(fs::exists(dir / "out.kyr"));
}

// --- corpus --------------------------------------------------------------------------

long long printedSize(const std::string& out, const std::string& label) {
    // Returning -1 for a missing label makes the comparisons fail instead of throwing; stoll reads
    // the digits after the label and stops at the newline.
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
        // Dropped DAC writes are the only warning a corpus song may give.
        EXPECT_TRUE(run.err.empty() || run.err.rfind("Warning: dropped ", 0) == 0) << run.err;
        const Bytes out = kyrtest::readFile(dir / "out.kyr");
        const auto check = checkStream(out);
        EXPECT_EQ(check.error, "");
        EXPECT_EQ(printedSize(run.out, "GYM size: "), static_cast<long long>(fs::file_size(file)));
        EXPECT_EQ(printedSize(run.out, "Last writes KYR size: "), static_cast<long long>(out.size()) - 1);
        // Every corpus song must have key events on chip 0.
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
        // A wait is one byte, 0x03 two and any other code three. Walking from 256 also counts the
        // header's trailing zeros as waits.
        p += command == 0x00 ? 1 : command == 0x03 ? 2 : 3;
    }
    return waits;
}

TEST(DemoSong, CommittedFileMatchesTheGenerator) {
    const Bytes generated = demo::makeDemoGym();
    EXPECT_EQ(generated, kyrtest::readFile(fs::path(KYR_SOURCE_DIR) / "demo" / "demo.gym"));
    // Longer than 428 bytes, so the header checks below stay inside the file.
    ASSERT_GT(generated.size(), 428u);
    EXPECT_EQ(std::string(generated.begin(), generated.begin() + 4), "GYMX");
    // Header bytes from 256 on are zero: they decode as leading waits only.
    EXPECT_TRUE(std::all_of(generated.begin() + 256, generated.begin() + 428, [](auto b) { return b == 0; }));
    const int waits = countWaits(generated);
    // At least 600 waits. The upper bound allows 1200 plus the 172 header zeros that countWaits
    // also counts.
    EXPECT_GE(waits, 10 * 60);
    EXPECT_LE(waits, 20 * 60 + 172);
    // From byte 428 on, every command must be one of the four codes 0 to 3.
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
    // The demo song must give no warnings at all, DAC or otherwise.
    EXPECT_EQ(run.err, "");
    const auto check = checkStream(kyrtest::readFile(dir / "out.kyr"));
    EXPECT_EQ(check.error, "");
    // Notes on both chips, operator setup, frequencies, PSG tones and noise.
    EXPECT_GT(check.keyEvents[0], 0);
    EXPECT_GT(check.keyEvents[1], 0);
    // Each register listed here must appear at least once for chip 0, and the next list for chip
    // 1.
    for (const int reg : {0x30, 0x9C, 0xA0, 0xA4, 0xB0, 0x00, 0x01, 0x08}) EXPECT_TRUE(check.registers[0].count(reg)) << reg;
    for (const int reg : {0x31, 0xA1, 0xA5, 0x06, 0x09}) EXPECT_TRUE(check.registers[1].count(reg)) << reg;
}

}  // namespace
