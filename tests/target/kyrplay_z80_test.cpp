// The target player built by SDCC and run on the Z80 test machine, in each
// build variant: the reference player's writes tick by tick, no write while a
// chip is busy, the check as on the host, damaged modules within bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "fixtures.hpp"
#include "kyrplay.h"
#include "player_support.hpp"

namespace {

using namespace targettest;
using z80machine::Z80Player;

const std::vector<std::string> VARIANTS = {"kyrplay_ports_poll", "kyrplay_memory_cycles", "kyrplay_once_small_queue"};

bool playsOnce(const std::string& variant) { return variant == "kyrplay_once_small_queue"; }

std::uint64_t busyWrites(Z80Player& player) {
    return player.machine().counts(0).writesWhileBusy + player.machine().counts(1).writesWhileBusy;
}

std::string z80Difference(const std::string& variant, const Bytes& module, int rounds) {
    Z80Player player(machineFor(variant), z80machine::playerImagePath(variant));
    if (!player.error().empty()) return player.error();
    if (!player.loadModule(module)) return "the module does not fit";
    if (player.check() != KYRPLAY_OK) return "the check refuses it";
    if (player.start() != KYRPLAY_OK) return "start refuses it";
    const ExpectedPlay expected = expectedPlay(module, rounds);
    const Z80Run run = playOnZ80(player, static_cast<std::int64_t>(expected.ticks.size()));
    if (!run.error.empty()) return run.error;
    if (busyWrites(player) != 0) return std::to_string(busyWrites(player)) + " writes while busy";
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
    EXPECT_EQ(busyWrites(player), 0u);
    EXPECT_EQ(player.machine().counts(0).statusReads + player.machine().counts(1).statusReads, 0u);
    EXPECT_TRUE(player.machine().traps().empty());
    EXPECT_TRUE(player.ended());
}

TEST(TargetPlayerZ80, StateSizeIsTheStructsOnTheZ80) {
    // Six channels of 16 bytes, two queues of 210, the loop count and the end flag.
    Z80Player player(machineFor(VARIANTS[0]), z80machine::playerImagePath(VARIANTS[0]));
    ASSERT_EQ(player.error(), "");
    EXPECT_EQ(player.stateSize(), 6 * 16 + 2 * 210 + 2 + 1);
    Z80Player small(machineFor(VARIANTS[2]), z80machine::playerImagePath(VARIANTS[2]));
    EXPECT_EQ(small.stateSize(), 6 * 16 + 2 * 70 + 2 + 1);
}

// Damaged modules on the Z80: the check gives the host's answer, and a
// module it accepts plays without a read outside the module (a trap) and
// with no tick slower than the heaviest tick a module can ask for.
TEST(TargetPlayerZ80, DamagedModulesAreRefusedOrPlayWithinBounds) {
    std::vector<Bytes> modules = fuzzSeedModules();
    std::mt19937 random(22);
    const Bytes base = everyOpModule();
    for (int m = 0; m < 300; ++m) {
        Bytes module = base;
        for (int k = 0; k <= m % 3; ++k) module[random() % module.size()] = static_cast<std::uint8_t>(random());
        modules.push_back(std::move(module));
    }
    const std::string variant = VARIANTS[0];
    std::uint64_t bound = 0;
    {
        Z80Player heaviest(machineFor(variant), z80machine::playerImagePath(variant));
        ASSERT_TRUE(heaviest.loadModule(heaviestTickModule()));
        ASSERT_EQ(heaviest.start(), KYRPLAY_OK);
        const Z80Run run = playOnZ80(heaviest, 4);
        ASSERT_EQ(run.error, "");
        for (std::size_t t = 0; t < run.writes.size(); ++t) {
            EXPECT_EQ(byChannel(run.writes[t])[5].size(), t == 0 ? 0u : 34u) << "tick " << t << ": no channel falls silent";
        }
        bound = *std::max_element(run.cycles.begin(), run.cycles.end());
    }
    int played = 0;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        const Bytes& module = modules[i];
        Z80Player player(machineFor(variant), z80machine::playerImagePath(variant));
        ASSERT_TRUE(player.loadModule(module));
        std::uint8_t hostStatus = 0;
        {
            HostPlayer host;
            hostStatus = host.check(module);
        }
        const std::uint8_t status = player.check();
        ASSERT_TRUE(player.machine().traps().empty()) << "module " << i << ": " << describe(player.machine().traps().front());
        ASSERT_EQ(status, hostStatus) << "module " << i;
        if (status != KYRPLAY_OK) continue;
        ++played;
        ASSERT_EQ(player.start(), KYRPLAY_OK);
        const Z80Run run = playOnZ80(player, 300);
        ASSERT_EQ(run.error, "") << "module " << i;
        for (std::size_t t = 0; t < run.cycles.size(); ++t) {
            ASSERT_LE(run.cycles[t], bound) << "module " << i << ", tick " << t;
        }
        EXPECT_EQ(busyWrites(player), 0u) << "module " << i;
    }
    EXPECT_GT(played, 30);
}

}  // namespace
