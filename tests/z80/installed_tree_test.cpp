// README's commands for the target machine, run as written on a tree that
// `cmake --install` made (tests/z80/scripts/readme_target_commands.sh): the
// portable player's example builds the very program the example test runs,
// and the hand-written player, assembled with a settings file of the user's
// for the arcade board's wiring, plays a corpus song on the Z80 test machine
// wired so: no status read, no write while busy, the reference's writes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "player_support.hpp"
#include "test_support.hpp"
#include "z80_machine.hpp"

namespace {

using namespace targettest;

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// kyrplay_config.inc with the arcade board's values: memory-mapped chips at
// 0xE000..0xE003, counted delays, a 3 MHz CPU and 1.5 MHz chips.
std::string boardSettings() {
    std::istringstream defaults(readText(std::filesystem::path(KYR_SOURCE_DIR) / "z80" / "asm" / "kyrplay_config.inc"));
    const std::vector<std::pair<std::string, std::string>> values = {
        {"KYR_MEMORY_MAPPED", "1"},   {"KYR_CHIP0_ADDRESS", "0xE000"}, {"KYR_CHIP0_DATA", "0xE001"},
        {"KYR_CHIP1_ADDRESS", "0xE002"}, {"KYR_CHIP1_DATA", "0xE003"}, {"KYR_POLL_STATUS", "0"},
        {"KYR_CPU_HZ", "3000000"},     {"KYR_CHIP_HZ", "1500000"},
    };
    std::string text;
    std::string line;
    int set = 0;
    while (std::getline(defaults, line)) {
        for (const auto& [name, value] : values) {
            if (line.rfind(name + " ", 0) == 0) {
                line = name + " = " + value;
                ++set;
            }
        }
        text += line + "\n";
    }
    return set == static_cast<int>(values.size()) ? text : "";
}

TEST(TargetInstalledTreeSlow, ReadmesCommandsBuildAndPlayOnTheInstalledFiles) {
    const std::filesystem::path song = kyrtest::corpusDir() / "vgm" / "sonic.vgm";
    if (!std::filesystem::exists(song)) GTEST_SKIP() << "no corpus VGM at " << song;
    kyrtest::ScratchDir scratch;
    const std::string settings = boardSettings();
    ASSERT_NE(settings, "") << "kyrplay_config.inc lacks a setting";
    {
        std::ofstream out(scratch / "board.inc");
        out << settings;
    }
    const std::filesystem::path work = scratch / "work";
    const std::string command = std::string("bash ") + KYR_SOURCE_DIR + "/tests/z80/scripts/readme_target_commands.sh " +
                                KYR_SOURCE_DIR + "/README.md " + KYR_BUILD_DIR + " " + work.string() + " " +
                                song.string() + " " + (scratch / "board.inc").string() + " >" +
                                (scratch / "log").string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << readText(scratch / "log");
    const std::filesystem::path tree = work / "prefix" / "share" / "kyr";

    // The portable player's example: the program the example test runs.
    EXPECT_EQ(readText(tree / "play_module.ihx"), readText(std::filesystem::path(KYR_EXAMPLE_DIR) / "play_module.ihx"));

    // The hand-written player's program on the board's wiring: the check
    // (about two seconds at 3 MHz, interrupts off), start, then a tick per frame.
    const z80machine::MemoryImage image = z80machine::readIntelHex(readText(tree / "game.ihx"));
    ASSERT_TRUE(image.ok()) << image.error;
    const Bytes module = kyrtest::readFile(tree / "song.kyc");
    z80machine::MachineConfig config;
    config.cpuHz = 3'000'000;
    config.chipHz = 1'500'000;
    config.bus = z80machine::ChipBus::memory;
    config.chips = {{{0xE000, 0xE001}, {0xE002, 0xE003}}};
    config.statusReadable = false;
    config.readable = {image.extent(), {0xC000, 0xC0FF}, {0xF000, 0xFFFF}};
    config.writable = {{0xC000, 0xC0FF}, {0xF000, 0xFFFF}};
    z80machine::Z80Machine machine(config);
    machine.load(image);
    machine.startProgram(0x0000, 0x0000);
    machine.runFrames(500);
    ASSERT_TRUE(machine.traps().empty()) << describe(machine.traps().front());
    const auto ticks = static_cast<std::size_t>(machine.interruptsTaken());
    ASSERT_GT(ticks, 300u);

    TickWrites written;
    for (const auto& w : machine.writes()) written.push_back({w.chip, w.reg, w.value});
    ASSERT_TRUE(beginsWithReset(written));
    written.erase(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(resetWrites().size()));
    const ExpectedPlay expected = expectedPlay(module, 2);
    ASSERT_GE(expected.ticks.size(), ticks);
    ChannelWrites expectedByChannel;
    for (std::size_t t = 0; t < ticks; ++t) {
        for (std::size_t c = 0; c < 6; ++c) {
            expectedByChannel[c].insert(expectedByChannel[c].end(), expected.ticks[t][c].begin(), expected.ticks[t][c].end());
        }
    }
    const ChannelWrites played = byChannel(written);
    for (std::size_t c = 0; c < 6; ++c) {
        EXPECT_EQ(writesText(played[c]), writesText(expectedByChannel[c])) << "channel " << c;
    }
    EXPECT_EQ(machine.counts(0).statusReads + machine.counts(1).statusReads, 0u);
    EXPECT_EQ(writesWhileBusy(machine), 0u);
}

}  // namespace
