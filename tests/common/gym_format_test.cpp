/*
 * Tests the GYM log reader. GymWalk steps through command bytes and reports each command with its
 * frame and byte position, then says why it stopped. gymCommandStart picks where a stream starts
 * reading a file, and gymStreamFrame maps a log frame to a stream frame. The helper describe turns
 * each command into short text, so a whole walk can be checked against a list of strings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "kyr/gym_format.hpp"
#include "test_support.hpp"

using kyrtest::bytes;
using kyrtest::Bytes;

namespace {

// A log whose commands start at offset 256, behind a header of `fill`.
Bytes gymFile(const Bytes& commands, int fill = 0) {
    // Example: three command bytes with fill 0x55 give 259 bytes, where bytes 0 to 255 are 0x55
    // and the commands sit at 256 to 258.
    Bytes file(kyr::GYM_COMMAND_OFFSET + commands.size(), static_cast<std::uint8_t>(fill));
    std::copy(commands.begin(), commands.end(), file.begin() + static_cast<std::ptrdiff_t>(kyr::GYM_COMMAND_OFFSET));
    return file;
}

// --- the walk ---------------------------------------------------------------

// One command as text: kind, frame, position and fields.
std::string describe(const kyr::GymCommand& c) {
    // The names are picked by the kind's numeric value, so their order has to follow the enum's
    // order: wait, fm, dac, psg.
    const char* kinds[] = {"wait", "fm", "dac", "psg"};
    std::string text = std::string(kinds[static_cast<int>(c.kind)]) + "@" + std::to_string(c.frame) + ":" +
                       std::to_string(c.position);
    if (c.kind == kyr::GymCommandKind::fmWrite || c.kind == kyr::GymCommandKind::dacWrite) {
        text += " p" + std::to_string(c.port) + " " + kyrtest::hex({c.reg, c.value});
    } else if (c.kind == kyr::GymCommandKind::psgWrite) {
        text += " " + kyrtest::hex({c.value});
    }
    return text;
}

struct WalkCase {
    const char* name;
    Bytes log;
    std::vector<std::string> commands;
    kyr::GymWalkStop stop;
    std::size_t position;  // where the walk ends
};

class GymWalkTest : public testing::TestWithParam<WalkCase> {};

TEST_P(GymWalkTest, GivesEachCommandWithItsFrame) {
    const auto& c = GetParam();
    kyr::GymWalk walk(c.log);
    std::vector<std::string> seen;
    kyr::GymCommand command;
    while (walk.next(command)) seen.push_back(describe(command));
    EXPECT_EQ(seen, c.commands);
    EXPECT_EQ(walk.stop(), c.stop);
    EXPECT_EQ(walk.position(), c.position);
    EXPECT_FALSE(walk.next(command)) << "a stopped walk stays stopped";
}

// In every_kind, a wait is reported in the frame it ends, and the next command falls in the
// following frame. 0x00 at position 3 is wait@0, and 0x02 at 4 is fm@1. Command 1 writes port 0
// and command 2 writes port 1, each taking three bytes. Command 3 is a PSG write of two bytes, and
// a wait is one byte. The walk ends at 13, the size of the log.
INSTANTIATE_TEST_SUITE_P(
    Cases, GymWalkTest,
    testing::Values(
        WalkCase{"empty", {}, {}, kyr::GymWalkStop::endOfData, 0},
        WalkCase{"every_kind",
                 bytes({0x01, 0x28, 0xF0, 0x00, 0x02, 0xA4, 0x22, 0x03, 0x9F, 0x01, 0x2A, 0x80, 0x00}),
                 {"fm@0:0 p0 28 F0", "wait@0:3", "fm@1:4 p1 A4 22", "psg@1:7 9F", "dac@1:9 p0 2A 80", "wait@1:12"},
                 kyr::GymWalkStop::endOfData, 13},
        // Only port 0's 0x2A is the DAC.
        WalkCase{"port1_0x2A_is_fm", bytes({0x02, 0x2A, 0x80}), {"fm@0:0 p1 2A 80"}, kyr::GymWalkStop::endOfData, 3},
        WalkCase{"unknown_command", bytes({0x00, 0x04, 0x00}), {"wait@0:0"}, kyr::GymWalkStop::unknownCommand, 1},
        WalkCase{"port_write_cut_short", bytes({0x00, 0x01, 0x2A}), {"wait@0:0"}, kyr::GymWalkStop::cutShort, 1},
        WalkCase{"psg_write_cut_short", bytes({0x03}), {}, kyr::GymWalkStop::cutShort, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GymWalk, StartsWhereItIsToldAndCountsFramesFromThere) {
    const Bytes log = bytes({0x00, 0x00, 0x03, 0x9F, 0x00});
    // The walk starts at byte 1. The wait there is frame 0, the PSG write at 2 is frame 1, and
    // frames() counts the two waits, at 1 and 4.
    kyr::GymWalk walk(log, 1);
    kyr::GymCommand command;
    ASSERT_TRUE(walk.next(command));
    EXPECT_EQ(command.frame, 0);
    ASSERT_TRUE(walk.next(command));
    EXPECT_EQ(describe(command), "psg@1:2 9F");
    while (walk.next(command)) {}
    EXPECT_EQ(walk.frames(), 2);
    // A start beyond the bytes reads nothing and stays there.
    kyr::GymWalk beyond(log, 9);
    EXPECT_FALSE(beyond.next(command));
    EXPECT_EQ(beyond.position(), 9u);
    EXPECT_EQ(beyond.stop(), kyr::GymWalkStop::endOfData);
}

TEST(GymWalk, EndsOnEveryLogOfThreeBytes) {
    // Each command uses at least one byte, so a three-byte log gives at most three commands. The
    // step of 4099 samples the 2^24 possible logs instead of trying all of them.
    for (int i = 0; i < 1 << 24; i += 4099) {
        const Bytes log = bytes({i & 0xFF, (i >> 8) & 0xFF, i >> 16});
        kyr::GymWalk walk(log);
        kyr::GymCommand command;
        int steps = 0;
        while (walk.next(command)) ASSERT_LE(++steps, 3);
        EXPECT_LE(walk.position(), log.size());
    }
}

// --- where a stream puts a log's frames ----------------------------------------

struct StartCase {
    const char* name;
    Bytes file;
    std::size_t start;
};

class CommandStartTest : public testing::TestWithParam<StartCase> {};

TEST_P(CommandStartTest, SkipsHeaderAndShortensLeadingWaits) {
    EXPECT_EQ(kyr::gymCommandStart(GetParam().file), GetParam().start);
}

// Leading waits are skipped, but the last one is kept. In three_waits_then_write the waits sit at
// 256, 257 and 258, so reading starts at 258. With 44 waits the file runs to 300, so it starts at
// 299. A file shorter than the header starts at its own size.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandStartTest,
    testing::Values(StartCase{"empty", {}, 0}, StartCase{"one_byte", bytes({0}), 1},
                    StartCase{"header_only", Bytes(256, 0), 256},
                    // The header is never read as commands, whatever it holds.
                    StartCase{"header_of_commands_only", Bytes(256, 1), 256},
                    StartCase{"single_wait", gymFile(bytes({0})), 256},
                    StartCase{"three_waits_then_write", gymFile(bytes({0, 0, 0, 1, 0x30, 1})), 258},
                    StartCase{"command_first", gymFile(bytes({1, 0x30, 1, 0, 0})), 256},
                    StartCase{"wait_then_command", gymFile(bytes({0, 3, 0x9F})), 256},
                    StartCase{"all_waits_to_the_end", gymFile(Bytes(44, 0)), 299},
                    // A non-zero header does not count as waits.
                    StartCase{"nonzero_header_then_waits", gymFile(bytes({0, 0, 2, 0x30, 1}), 0x55), 257}),
    [](const auto& info) { return std::string(info.param.name); });


struct StreamFrameCase {
    std::int64_t gymFrame, leadingWaits, streamFrame;
};

TEST(GymStreamFrame, FoldsTheLeadingWaitsIntoTheFirstLogFrame) {
    // For these cases the result is 3 plus the frames past the leading waits, and never less than
    // 3. So (6, 4) gives 6 − 4 + 3 = 5, (2, 4) folds to 3, and (5, 0) gives 8.
    for (const auto& c : {StreamFrameCase{0, 0, 3}, StreamFrameCase{5, 0, 8}, StreamFrameCase{2, 4, 3},
                          StreamFrameCase{4, 4, 3}, StreamFrameCase{6, 4, 5}}) {
        EXPECT_EQ(kyr::gymStreamFrame(c.gymFrame, c.leadingWaits), c.streamFrame)
            << c.gymFrame << " after " << c.leadingWaits << " waits";
    }
}

}  // namespace
