// Every corpus song, compiled with a loop point, with --best and with
// --partial-keys on: the target player writes what the reference player
// writes over the song and one more loop, on the host and on the Z80, where
// no write comes while a chip is busy.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "fixtures.hpp"
#include "kyrplay.h"
#include "kyrplayer/module_file.hpp"
#include "player_support.hpp"
#include "test_support.hpp"

namespace {

using namespace targettest;
using z80machine::Z80Player;

struct CompileCase {
    const char* name;
    CorpusOptions options;
};

// The loop point a third into the song.
const std::vector<CompileCase> COMPILE_CASES = {
    {"loop point", {.loopFrame = -3}},
    {"--best", {.loopFrame = -3, .best = true}},
    {"--partial-keys on", {.loopFrame = -3, .partialKeysOn = true}},
};

std::string hostDifference(const Bytes& module) {
    HostPlayer player;
    if (player.check(module) != KYRPLAY_OK) return "the check refuses it";
    if (player.start(module) != KYRPLAY_OK) return "start refuses it";
    const ExpectedPlay expected = expectedPlay(module, 2);
    std::vector<TickWrites> played;
    for (std::size_t t = 0; t < expected.ticks.size(); ++t) played.push_back(player.tick());
    return firstDifference(expected, played);
}

std::string z80Difference(const std::string& variant, const Bytes& module) {
    z80machine::Z80Player player(machineFor(variant), z80machine::playerImagePath(variant));
    if (!player.loadModule(module)) return "the module does not fit";
    if (player.check() != KYRPLAY_OK) return "the check refuses it";
    if (player.start() != KYRPLAY_OK) return "start refuses it";
    const ExpectedPlay expected = expectedPlay(module, 2);
    const Z80Run run = playOnZ80(player, static_cast<std::int64_t>(expected.ticks.size()));
    if (!run.error.empty()) return run.error;
    const std::uint64_t busy = writesWhileBusy(player.machine());
    if (busy != 0) return std::to_string(busy) + " writes while busy";
    return firstDifference(expected, run.writes);
}

TEST(TargetPlayerCorpusSlow, HostBuildWritesWhatTheReferencePlayerWrites) {
    if (kyrtest::corpusGymFiles().empty()) GTEST_SKIP() << "no corpus at " << kyrtest::corpusDir();
    for (const CompileCase& c : COMPILE_CASES) {
        for (const CorpusModule& song : corpusModules(c.options)) {
            EXPECT_EQ(hostDifference(song.module), "") << song.name << ", " << c.name;
        }
    }
}

// Each Z80 variant once over every song: polling with --best modules, the
// counted waits of a write-only board with --partial-keys on, and the plain
// loop-point modules with polling as well.
TEST(TargetPlayerCorpusSlow, Z80BuildWritesWhatTheReferencePlayerWritesWithNoWriteWhileBusy) {
    if (kyrtest::corpusGymFiles().empty()) GTEST_SKIP() << "no corpus at " << kyrtest::corpusDir();
    const std::vector<std::pair<std::string, std::size_t>> runs = {
        {"kyrplay_ports_poll", 0}, {"kyrplay_ports_poll", 1}, {"kyrplay_memory_cycles", 2}};
    for (const auto& [variant, compileCase] : runs) {
        for (const CorpusModule& song : corpusModules(COMPILE_CASES[compileCase].options)) {
            EXPECT_EQ(z80Difference(variant, song.module), "")
                << song.name << ", " << COMPILE_CASES[compileCase].name << ", " << variant;
        }
    }
}


// Damaged modules: the module fuzz seeds, changes to the every-op fixture and
// a few hundred changes near the start of a corpus module's channel codes
// (where the first ticks meet them).
std::vector<Bytes> damagedModules() {
    std::vector<Bytes> modules = fuzzSeedModules();
    for (Bytes& module : mutatedModules(everyOpModule(), 200, 22)) modules.push_back(std::move(module));
    std::mt19937 random(23);
    const std::vector<CorpusModule> corpus = corpusModules({.loopFrame = -3});
    if (corpus.empty()) return modules;
    const auto smallest = std::min_element(corpus.begin(), corpus.end(), [](const auto& a, const auto& b) {
        return a.module.size() < b.module.size();
    });
    const Bytes& song = smallest->module;
    const kyrplayer::ModuleFile file = kyrplayer::readModule(song);
    for (int m = 0; m < 300; ++m) {
        Bytes module = song;
        for (int k = 0; k <= m % 3; ++k) {
            const std::size_t start = file.offsets[random() % 6];
            module[std::min(module.size() - 1, start + random() % 256)] = static_cast<std::uint8_t>(random());
        }
        modules.push_back(std::move(module));
    }
    return modules;
}

// On the host (under the sanitizers in their build): the check agrees with
// the host's channel walk on acceptance (TargetPlayerHost shows the statuses),
// and an accepted module plays with at most six full frames of writes a tick.
TEST(TargetPlayerDamagedSlow, HostBuildRefusesOrPlaysWithinBounds) {
    int played = 0;
    EXPECT_EQ(hostPlayWithinBounds(damagedModules(), 600, played), "");
    EXPECT_GT(played, 50);
}

// Damaged modules on the Z80: the check gives the host's answer, and a
// module it accepts plays without a read outside the module (a trap) and
// with no tick slower than the heaviest tick a module can ask for.
TEST(TargetPlayerDamagedSlow, Z80BuildRefusesOrPlaysWithinBounds) {
    const std::vector<Bytes> modules = damagedModules();
    const std::string variant = "kyrplay_ports_poll";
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
        EXPECT_EQ(writesWhileBusy(player.machine()), 0u) << "module " << i;
    }
    EXPECT_GT(played, 30);
}

}  // namespace
