// The README's example program, built by SDCC with the demo song compiled
// into it, runs on the Z80 test machine as on a real one: reset, the frame
// interrupt every 1/60 s, and every frame's writes those of the reference
// player's tick, over the song and its loop, with no write while busy.
#include <gtest/gtest.h>

#include <filesystem>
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

TEST(TargetExample, PlaysTheDemoSongTickByTickOnFrameInterrupts) {
    const std::filesystem::path dir = KYR_EXAMPLE_DIR;
    const z80machine::MemoryImage image = z80machine::readIntelHex(readText(dir / "play_module.ihx"));
    ASSERT_TRUE(image.ok()) << image.error;
    const Bytes module = kyrtest::readFile(dir / "demo.kyc");
    const ExpectedPlay expected = expectedPlay(module, 2);
    ASSERT_EQ(expected.error, "");

    z80machine::MachineConfig config;
    config.readable = {image.extent(), {0xC000, 0xFFFF}};
    config.writable = {{0xC000, 0xFFFF}};
    z80machine::Z80Machine machine(config);
    machine.load(image);
    machine.startProgram(0x0000, 0x0000);
    constexpr std::uint64_t START_FRAMES = 60;  // the check and start, before the first tick
    machine.runFrames(START_FRAMES + expected.ticks.size());
    ASSERT_TRUE(machine.traps().empty()) << describe(machine.traps().front());

    // Start's writes come first (resetWrites); then the song's, in frames by
    // the cycle of their writes; the ticks start some frames in.
    TickWrites written;
    for (const auto& w : machine.writes()) written.push_back({w.chip, w.reg, w.value});
    ASSERT_TRUE(beginsWithReset(written));
    const std::vector<z80machine::ChipWriteEvent> songWrites(
        machine.writes().begin() + static_cast<std::ptrdiff_t>(resetWrites().size()), machine.writes().end());
    std::vector<TickWrites> frames(START_FRAMES + expected.ticks.size());
    for (const auto& w : songWrites) {
        const std::uint64_t frame = w.cycle * z80machine::FRAMES_PER_SECOND / config.cpuHz;
        ASSERT_LT(frame, frames.size());
        frames[frame].push_back({w.chip, w.reg, w.value});
    }
    std::size_t firstTickFrame = 0;
    std::size_t firstWritingTick = 0;
    while (firstTickFrame < frames.size() && frames[firstTickFrame].empty()) ++firstTickFrame;
    while (firstWritingTick < expected.ticks.size() &&
           std::all_of(expected.ticks[firstWritingTick].begin(), expected.ticks[firstWritingTick].end(),
                       [](const auto& w) { return w.empty(); })) {
        ++firstWritingTick;
    }
    ASSERT_GE(firstTickFrame, firstWritingTick);
    const std::size_t offset = firstTickFrame - firstWritingTick;
    ASSERT_LE(offset, START_FRAMES) << "the example starts within its first frames";
    const std::vector<TickWrites> ticks(frames.begin() + static_cast<std::ptrdiff_t>(offset), frames.end());
    EXPECT_EQ(firstDifference(expected, ticks), "");
    EXPECT_EQ(writesWhileBusy(machine), 0u);
    EXPECT_LE(machine.interruptsMissed(), offset) << "only while it checks the module";
}

}  // namespace
