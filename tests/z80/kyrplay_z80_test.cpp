// The target player built by SDCC and run on the Z80 test machine, in each
// build variant: the reference player's writes tick by tick, no write while a
// chip is busy, the check as on the host, damaged modules within bounds.
#include <gtest/gtest.h>


#include "fixtures.hpp"
#include "kyrplay.h"
#include "player_support.hpp"

namespace {

using namespace targettest;
using z80machine::Z80Player;

const std::vector<std::string> VARIANTS = {"kyrplay_ports_poll", "kyrplay_memory_cycles", "kyrplay_once_small_queue"};

bool playsOnce(const std::string& variant) { return variant == "kyrplay_once_small_queue"; }

std::string z80Difference(const std::string& variant, const Bytes& module, int rounds) {
    Z80Player player(machineFor(variant), z80machine::playerImagePath(variant));
    if (!player.error().empty()) return player.error();
    if (!player.loadModule(module)) return "the module does not fit";
    if (player.check() != KYRPLAY_OK) return "the check refuses it";
    if (player.start() != KYRPLAY_OK) return "start refuses it";
    const ExpectedPlay expected = expectedPlay(module, rounds);
    const Z80Run run = playOnZ80(player, static_cast<std::int64_t>(expected.ticks.size()));
    if (!run.error.empty()) return run.error;
    if (writesWhileBusy(player.machine()) != 0) return std::to_string(writesWhileBusy(player.machine())) + " writes while busy";
    return firstDifference(expected, run.writes);
}

TEST(TargetPlayerZ80, EveryVariantWritesWhatTheReferencePlayerWrites) {
    for (const std::string& variant : VARIANTS) {
        for (const auto& fixture : playableFixtures()) {
            EXPECT_EQ(z80Difference(variant, fixture.module, playsOnce(variant) ? 1 : 3), "") << variant << ": " << fixture.name;
        }
    }
}

TEST(TargetPlayerZ80, PlayedOnceTheSongStopsWithEveryKeyOff) {
    const std::string variant = "kyrplay_once_small_queue";
    Z80Player player(machineFor(variant), z80machine::playerImagePath(variant));
    const Bytes module = everyOpModule();
    ASSERT_TRUE(player.loadModule(module));
    ASSERT_EQ(player.start(), KYRPLAY_OK);
    const ExpectedPlay expected = expectedPlay(module, 1);
    const Z80Run run = playOnZ80(player, static_cast<std::int64_t>(expected.ticks.size()) + 3);
    ASSERT_EQ(run.error, "");
    const ChannelWrites last = byChannel(run.writes[expected.ticks.size()]);
    for (std::size_t c = 0; c < 6; ++c) EXPECT_EQ(writesText(last[c]), " 28=0" + std::to_string(c % 3)) << "channel " << c;
    EXPECT_TRUE(player.ended());
    EXPECT_EQ(player.loops(), 0);
    EXPECT_TRUE(run.writes.back().empty());
}

// On a board without status reads the counted waits keep every write clear
// of the busy time, also when stop follows a tick at once.
TEST(TargetPlayerZ80, CountedWaitsNeedNoStatusAndStopRightAfterATick) {
    const std::string variant = "kyrplay_memory_cycles";
    Z80Player player(machineFor(variant), z80machine::playerImagePath(variant));
    ASSERT_TRUE(player.loadModule(playableFixtures()[4].module));  // full frames
    ASSERT_EQ(player.start(), KYRPLAY_OK);
    for (int t = 0; t < 3; ++t) ASSERT_TRUE(player.tick().returned);
    ASSERT_TRUE(player.stop().returned);
    EXPECT_EQ(writesWhileBusy(player.machine()), 0u);
    EXPECT_EQ(player.machine().counts(0).statusReads + player.machine().counts(1).statusReads, 0u);
    EXPECT_TRUE(player.machine().traps().empty());
    EXPECT_TRUE(player.ended());
}

// Start's writes on the Z80: every key off, every channel register to 0, in
// every variant, with no write while a chip is busy.
TEST(TargetPlayerZ80, StartResetsTheChipsInEveryVariant) {
    for (const std::string& variant : VARIANTS) {
        Z80Player player(machineFor(variant), z80machine::playerImagePath(variant));
        ASSERT_TRUE(player.loadModule(everyOpModule()));
        player.machine().clearWrites();
        ASSERT_EQ(player.start(), KYRPLAY_OK);
        TickWrites written;
        for (const auto& w : player.machine().writes()) written.push_back({w.chip, w.reg, w.value});
        EXPECT_TRUE(beginsWithReset(written, true)) << variant << ": " << written.size() << " writes";
        EXPECT_EQ(writesWhileBusy(player.machine()), 0u) << variant;
    }
}

// The stack SDCC's build uses, as README gives it (the return address and the
// test machine's jump table included): the check, start, a song with its
// loops, and stop.
TEST(TargetPlayerZ80, StackUseIsWhatReadmeSays) {
    Z80Player player(machineFor(VARIANTS[0]), z80machine::playerImagePath(VARIANTS[0]));
    const Bytes module = everyOpModule();
    ASSERT_TRUE(player.loadModule(module));
    constexpr std::uint16_t STACK_BOTTOM = 0xFF00;
    markStack(player.machine(), STACK_BOTTOM);
    ASSERT_EQ(player.check(), KYRPLAY_OK);
    ASSERT_EQ(player.start(), KYRPLAY_OK);
    ASSERT_EQ(playOnZ80(player, static_cast<std::int64_t>(expectedPlay(module, 3).ticks.size())).error, "");
    ASSERT_TRUE(player.stop().returned);
    EXPECT_LE(stackBytesUsed(player.machine(), STACK_BOTTOM), 57u);
}

TEST(TargetPlayerZ80, StateSizeIsTheStructsOnTheZ80) {
    // Six channels of 17 bytes, two queues of 210, the loop count and the end flag.
    Z80Player player(machineFor(VARIANTS[0]), z80machine::playerImagePath(VARIANTS[0]));
    ASSERT_EQ(player.error(), "");
    EXPECT_EQ(player.stateSize(), 6 * 17 + 2 * 210 + 2 + 1);
    Z80Player small(machineFor(VARIANTS[2]), z80machine::playerImagePath(VARIANTS[2]));
    EXPECT_EQ(small.stateSize(), 6 * 17 + 2 * 70 + 2 + 1);
}

}  // namespace
