// The target player built for the host: the same writes as the reference
// player, tick by tick and channel by channel, over a song and its loop;
// stop, play-once state, and the load-time check against the channel walk.
#include <gtest/gtest.h>

#include <algorithm>


#include "fixtures.hpp"
#include "kyr/channel_walk.hpp"
#include "kyrplay.h"
#include "kyrpak/module_compiler.hpp"
#include "kyrplayer/module_file.hpp"
#include "player_support.hpp"
#include "test_support.hpp"

namespace {

using namespace targettest;

std::vector<TickWrites> playOnHost(HostPlayer& player, std::size_t ticks) {
    std::vector<TickWrites> played;
    for (std::size_t t = 0; t < ticks; ++t) played.push_back(player.tick());
    return played;
}

// Song, loop, and the loop once more.
std::string hostDifference(const Bytes& module) {
    HostPlayer player;
    if (player.check(module) != KYRPLAY_OK) return "the check refuses it";
    if (player.start(module) != KYRPLAY_OK) return "start refuses it";
    const ExpectedPlay expected = expectedPlay(module, 3);
    return firstDifference(expected, playOnHost(player, expected.ticks.size()));
}

TEST(TargetPlayerHost, WritesWhatTheReferencePlayerWritesOverTheSongAndItsLoops) {
    for (const auto& fixture : playableFixtures()) {
        EXPECT_EQ(hostDifference(fixture.module), "") << fixture.name;
    }
}

TEST(TargetPlayerHost, CountsLoopsAndNeverEnds) {
    HostPlayer player;
    const Bytes module = everyOpModule();
    ASSERT_EQ(player.start(module), KYRPLAY_OK);
    const ExpectedPlay once = expectedPlay(module, 1);
    const ExpectedPlay twice = expectedPlay(module, 2);
    const std::size_t loopTicks = twice.ticks.size() - once.ticks.size();
    playOnHost(player, once.ticks.size());
    EXPECT_EQ(player.loops(), 0);
    playOnHost(player, 1);
    EXPECT_EQ(player.loops(), 1) << "the tick after the song is the loop's first";
    playOnHost(player, 3 * loopTicks);
    EXPECT_EQ(player.loops(), 4);
    EXPECT_FALSE(player.ended());
}

TEST(TargetPlayerHost, StopKeysEveryChannelOffAlternatingTheChips) {
    HostPlayer player;
    ASSERT_EQ(player.start(everyOpModule()), KYRPLAY_OK);
    playOnHost(player, 4);
    const TickWrites stop = player.stop();
    const TickWrites expected = {{0, 0x28, 0x00}, {1, 0x28, 0x00}, {0, 0x28, 0x01},
                                 {1, 0x28, 0x01}, {0, 0x28, 0x02}, {1, 0x28, 0x02}};
    ASSERT_EQ(stop.size(), expected.size());
    for (std::size_t i = 0; i < stop.size(); ++i) {
        EXPECT_EQ(stop[i].chip, expected[i].chip);
        EXPECT_EQ(stop[i].reg, expected[i].reg);
        EXPECT_EQ(stop[i].value, expected[i].value);
    }
    EXPECT_TRUE(player.ended());
    EXPECT_TRUE(player.tick().empty()) << "an ended song writes nothing";
}

// Writes of one tick alternate between the chips while both have some.
TEST(TargetPlayerHost, AlternatesTheChipsWithinATick) {
    HostPlayer player;
    const Bytes module = playableFixtures()[4].module;  // full frames on every channel
    ASSERT_EQ(player.start(module), KYRPLAY_OK);
    player.tick();
    const TickWrites full = player.tick();
    ASSERT_GT(full.size(), 150u);
    for (std::size_t i = 0; i < full.size(); ++i) EXPECT_EQ(full[i].chip, i % 2) << "write " << i;
}

// Channels that cannot go round: one without a loop mark, one whose loop
// holds no frame, one with more loop marks in a row than a tick may take.
TEST(TargetPlayerHost, AChannelThatCannotLoopIsKeyedOffAndFallsSilent) {
    std::array<Bytes, 6> codes;
    for (int c = 0; c < 6; ++c) {
        codes[static_cast<std::size_t>(c)] = CodeBuilder(c).empty().loopMark().frame(true, true).empty().endMark().code();
    }
    codes[0] = CodeBuilder(0).empty().frame(true, true).empty().empty().endMark().code();
    codes[1] = CodeBuilder(1).empty().frame(true, true).empty().empty().loopMark().endMark().code();
    CodeBuilder marks(5);
    marks.empty();
    for (int i = 0; i < 17; ++i) marks.loopMark();
    codes[5] = marks.frame(true, true).endMark().code();
    const Bytes module = moduleOf(codes);

    HostPlayer player;
    ASSERT_EQ(player.check(module), KYRPLAY_OK) << "the walk accepts all three";
    ASSERT_EQ(player.start(module), KYRPLAY_OK);
    std::vector<TickWrites> ticks = playOnHost(player, 8);
    // Tick 1: channel 5 meets 17 loop marks and falls silent with a key-off.
    EXPECT_EQ(writesText(byChannel(ticks[1])[5]), " 28=02");
    // Tick 4: all at their ends; 0 and 1 are keyed off, 2..4 go round.
    const ChannelWrites round = byChannel(ticks[4]);
    EXPECT_EQ(player.loops(), 2);
    EXPECT_EQ(writesText(round[0]), " 28=00");
    EXPECT_EQ(writesText(round[1]), " 28=01");
    EXPECT_EQ(writesText(round[2]), " 28=02 28=F2");
    for (std::size_t t = 5; t < ticks.size(); ++t) {
        const ChannelWrites later = byChannel(ticks[t]);
        EXPECT_TRUE(later[0].empty() && later[1].empty() && later[5].empty()) << "tick " << t;
    }
}

TEST(TargetPlayerHost, APairForAChipRegisterIsNotWritten) {
    std::array<Bytes, 6> codes;
    for (int c = 0; c < 6; ++c) codes[static_cast<std::size_t>(c)] = CodeBuilder(c).empty().loopMark().empty().endMark().code();
    // Prescaler, timer control, key and SSG registers, then a channel register.
    codes[0] = CodeBuilder(0).loopMark().frame(false, false, std::nullopt,
                                               {{0x2D, 0}, {0x27, 0x3F}, {0x28, 0xF1}, {0x08, 0x0F}, {0x30, 0x71}})
                   .endMark().code();
    HostPlayer player;
    ASSERT_EQ(player.start(moduleOf(codes)), KYRPLAY_OK);
    const TickWrites writes = player.tick();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].reg, 0x30);
}

// Start keys every channel off and sets every channel register to 0 before
// a module it takes; a module it refuses gets no write.
TEST(TargetPlayerHost, StartResetsTheChipsForAModuleItTakes) {
    HostPlayer player;
    ASSERT_EQ(player.start(everyOpModule()), KYRPLAY_OK);
    EXPECT_TRUE(beginsWithReset(player.startWrites(), true)) << player.startWrites().size() << " writes";
    Bytes refused = everyOpModule();
    refused[0] ^= 1;
    ASSERT_EQ(player.start(refused), KYRPLAY_SIGNATURE);
    EXPECT_TRUE(player.startWrites().empty());
}

// One corpus song after another (stopped, then the next started): the chips'
// channel registers end as with the second song played alone, although the
// first leaves registers that the second never writes (pantry's SSG-EG).
TEST(TargetPlayerHostSlow, ASongAfterAnotherEndsWithTheRegistersItHasAlone) {
    if (kyrtest::corpusGymFiles().empty()) GTEST_SKIP() << "no corpus at " << kyrtest::corpusDir();
    const std::vector<CorpusModule> corpus = corpusModules({});
    const auto named = [&](const std::string& name) {
        const auto it = std::find_if(corpus.begin(), corpus.end(), [&](const auto& m) { return m.name == name; });
        return it == corpus.end() ? Bytes{} : it->module;
    };
    const Bytes first = named("pantry.gym");
    const Bytes second = named("sonic.gym");
    ASSERT_FALSE(first.empty() || second.empty());
    constexpr int SECOND_TICKS = 600;

    RegisterImages alone{};
    {
        HostPlayer player;
        ASSERT_EQ(player.start(second), KYRPLAY_OK);
        applyWrites(alone, player.startWrites());
        for (int t = 0; t < SECOND_TICKS; ++t) applyWrites(alone, player.tick());
    }
    HostPlayer player;
    RegisterImages after{};
    ASSERT_EQ(player.start(first), KYRPLAY_OK);
    applyWrites(after, player.startWrites());
    for (std::int64_t t = 0; t < expectedPlay(first, 1).songTicks; ++t) applyWrites(after, player.tick());
    applyWrites(after, player.stop());
    RegisterImages withoutReset = after;
    ASSERT_EQ(player.start(second), KYRPLAY_OK);
    applyWrites(after, player.startWrites());
    for (int t = 0; t < SECOND_TICKS; ++t) {
        const TickWrites writes = player.tick();
        applyWrites(after, writes);
        applyWrites(withoutReset, writes);
    }
    EXPECT_EQ(channelRegisterDifferences(after, alone), "");
    EXPECT_NE(channelRegisterDifferences(withoutReset, alone), "") << "the first song leaves nothing behind";
}

// A module broken in its header: start and the check refuse it with the
// same status.
TEST(TargetPlayerHost, StartRefusesABrokenHeader) {
    const Bytes good = everyOpModule();
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        std::uint8_t status;
    };
    const std::vector<Case> cases = {
        {"shorter than the fixed header", [](Bytes& m) { m.resize(33); }, KYRPLAY_SHORT},
        {"signature", [](Bytes& m) { m[9] = '3'; }, KYRPLAY_SIGNATURE},
        {"header strings to the end", [](Bytes& m) { m.resize(36); }, KYRPLAY_HEADER_STRINGS},
        {"offset beyond the end", [](Bytes& m) { m[21] = 0x40; }, KYRPLAY_OFFSET},
        {"offset at the end", [](Bytes& m) { m[20] = static_cast<std::uint8_t>(m.size()); m[21] = static_cast<std::uint8_t>(m.size() >> 8); }, KYRPLAY_OFFSET},
        {"offset inside the header strings", [](Bytes& m) { m[12] = 36; m[13] = 0; }, KYRPLAY_OFFSET},
    };
    for (const Case& c : cases) {
        Bytes module = good;
        c.damage(module);
        HostPlayer player;
        EXPECT_EQ(player.start(module), c.status) << c.name;
        EXPECT_EQ(player.check(module), c.status) << c.name;
    }
}

// What the check says of a module: the status that the channel walk's
// first fault (or readModule's refusal) stands for.
std::uint8_t walkStatus(std::span<const std::uint8_t> module) {
    const kyrplayer::ModuleFile file = kyrplayer::readModule(module);
    if (!file.ok()) return 0xFF;  // some header status; StartRefusesABrokenHeader tells which
    for (int c = 0; c < 6; ++c) {
        kyr::ChannelWalk walk(file.channelCode(c));
        kyr::Op op;
        while (walk.next(op)) {
        }
        if (!walk.fault()) continue;
        switch (walk.fault()->error) {
            case kyr::ExpandError::truncatedOp: return KYRPLAY_OP_CUT_OFF;
            case kyr::ExpandError::noEndMark: return KYRPLAY_NO_END_MARK;
            case kyr::ExpandError::targetOutOfRange: return KYRPLAY_TARGET_OUT_OF_RANGE;
            case kyr::ExpandError::targetInsideOp: return KYRPLAY_TARGET_INSIDE_OP;
            case kyr::ExpandError::nestingTooDeep: return KYRPLAY_NESTING;
            case kyr::ExpandError::emptyRepeat: return KYRPLAY_EMPTY_REPEAT;
            case kyr::ExpandError::none:
            case kyr::ExpandError::outputTooLarge: return 0xFE;
        }
    }
    return KYRPLAY_OK;
}

void expectCheckAgreesWithTheWalk(HostPlayer& player, const Bytes& module, const std::string& what) {
    const std::uint8_t walk = walkStatus(module);
    const std::uint8_t check = player.check(module);
    if (walk == 0xFF) {
        EXPECT_GE(check, KYRPLAY_SHORT) << what;
        EXPECT_LE(check, KYRPLAY_OFFSET) << what;
    } else {
        EXPECT_EQ(check, walk) << what;
    }
}

// Each fault the walk knows, in a channel code of its own.
TEST(TargetPlayerHost, CheckFindsEachFaultOfTheWalk) {
    struct Case {
        const char* name;
        Bytes code;
        std::uint8_t status;
    };
    const std::vector<Case> cases = {
        {"no end mark", kyrtest::bytes({0x00, 0x01, 0x22, 0x33}), KYRPLAY_NO_END_MARK},
        {"op cut off", kyrtest::bytes({0x00, 0x05, 0x30, 0x01}), KYRPLAY_OP_CUT_OFF},
        {"target before the code", kyrtest::bytes({0x00, 0xFF, 0xF0, 0x7F}), KYRPLAY_TARGET_OUT_OF_RANGE},
        {"target not before the op", kyrtest::bytes({0x00, 0xBF, 0xFF, 0xFD, 0x7F}), KYRPLAY_TARGET_OUT_OF_RANGE},
        {"offset field 0", kyrtest::bytes({0x00, 0xBF, 0x00, 0x00, 0x7F}), KYRPLAY_TARGET_OUT_OF_RANGE},
        {"target inside an op", kyrtest::bytes({0x01, 0x22, 0x33, 0xFF, 0xFC, 0x7F}), KYRPLAY_TARGET_INSIDE_OP},
        {"reference to a reference", kyrtest::bytes({0x01, 0x22, 0x33, 0xFF, 0xFB, 0xFF, 0xFC, 0x7F}), KYRPLAY_NESTING},
        {"repeat block in a run", kyrtest::bytes({0x00, 0xD0, 0x01, 0xFF, 0xFB, 0xD0, 0x02, 0xFF, 0xF7, 0x7F}),
         KYRPLAY_NESTING},
        {"run reaching its own block", kyrtest::bytes({0x00, 0x00, 0xD0, 0x03, 0xFF, 0xFA, 0x7F}), KYRPLAY_NESTING},
        {"repeat of 0 ops", kyrtest::bytes({0x00, 0xD0, 0x00, 0xFF, 0xFB, 0x7F}), KYRPLAY_EMPTY_REPEAT},
        {"end mark inside a would-be target", kyrtest::bytes({0x00, 0x7F, 0xFF, 0xFD}), KYRPLAY_OK},
    };
    for (const Case& c : cases) {
        std::array<Bytes, 6> codes;
        for (auto& code : codes) code = kyrtest::bytes({0x00, 0x7F});
        codes[5] = c.code;  // the last: a code without end mark reaches the end of the file
        const Bytes module = moduleOf(codes);
        HostPlayer player;
        EXPECT_EQ(walkStatus(module), c.status) << c.name << ": the fixture shows the walk's fault";
        EXPECT_EQ(player.check(module), c.status) << c.name;
    }
}

TEST(TargetPlayerHost, CheckAcceptsExactlyWhatTheWalkAcceptsOnSeedsAndMutations) {
    HostPlayer player;
    const auto seeds = fuzzSeedModules();
    ASSERT_FALSE(seeds.empty());
    for (std::size_t i = 0; i < seeds.size(); ++i) expectCheckAgreesWithTheWalk(player, seeds[i], "seed " + std::to_string(i));

    int accepted = 0;
    const std::vector<Bytes> mutations = mutatedModules(everyOpModule(), 2000, 20);
    for (std::size_t m = 0; m < mutations.size(); ++m) {
        expectCheckAgreesWithTheWalk(player, mutations[m], "mutation " + std::to_string(m));
        if (player.check(mutations[m]) == KYRPLAY_OK) ++accepted;
    }
    EXPECT_GT(accepted, 100) << "mutations the check lets through, to be played below";
}

// A module the check accepts plays within its bound: per tick at most the
// writes of six full frames and the key-offs of channels falling silent,
// and (under the address sanitizer) no read outside the module.
TEST(TargetPlayerHost, DamagedModulesTheCheckAcceptsPlayWithinBounds) {
    std::vector<Bytes> modules = fuzzSeedModules();
    for (Bytes& module : mutatedModules(everyOpModule(), 1000, 21)) modules.push_back(std::move(module));
    int played = 0;
    EXPECT_EQ(hostPlayWithinBounds(modules, 400, played), "");
    EXPECT_GT(played, 100);
}

}  // namespace

namespace {

std::vector<targettest::TickWrites> hostTicks(const targettest::Bytes& module, std::size_t ticks) {
    targettest::HostPlayer player;
    if (player.check(module) != KYRPLAY_OK || player.start(module) != KYRPLAY_OK) return {};
    return playOnHost(player, ticks);
}

// An extended module (SSG voices behind the six channel codes) on the
// six-channel player: every tick writes what kyrpak's module of the same
// stream writes, over the song and its loop twice.
TEST(TargetPlayerHost, PlaysAnExtendedModulesFmPartAsKyrpaksModule) {
    const targettest::Bytes stream = kyrtest::bytes({
        0xA4, 0x22, 0xA0, 0x69, 0x28, 0xF0, 0x00, 0x1C, 0x01, 0x01, 0x08, 0x0C, 0xFD, 0x06, 0x04, 0x09, 0x0F, 0xFF,
        0x08, 0x0B, 0xA0, 0x6A, 0xFF, 0xFA, 0x28, 0x00, 0x02, 0x50, 0x09, 0x0A, 0xFD, 0x28, 0xF1, 0xFF, 0x00, 0x40,
        0xA4, 0x23, 0xFF, 0xFF, 0xFB});
    const targettest::Bytes plain = kyrpak::compileModule(stream).module;
    const targettest::Bytes extended = kyrpak::compileModule(stream, {.keyRules = {}, .ssg = true}).module;
    ASSERT_GT(extended.size(), plain.size()) << "the stream plays three voices";
    const std::size_t ticks = targettest::expectedPlay(plain, 3).ticks.size();
    const auto fmOnly = hostTicks(plain, ticks);
    ASSERT_EQ(fmOnly.size(), ticks);
    const auto withVoices = hostTicks(extended, ticks);
    ASSERT_EQ(withVoices.size(), ticks) << "the check or start refuses the extended module";
    for (std::size_t t = 0; t < ticks; ++t) {
        ASSERT_EQ(withVoices[t].size(), fmOnly[t].size()) << "tick " << t;
        for (std::size_t i = 0; i < fmOnly[t].size(); ++i) {
            EXPECT_EQ(withVoices[t][i].chip, fmOnly[t][i].chip) << "tick " << t << " write " << i;
            EXPECT_EQ(withVoices[t][i].reg, fmOnly[t][i].reg) << "tick " << t << " write " << i;
            EXPECT_EQ(withVoices[t][i].value, fmOnly[t][i].value) << "tick " << t << " write " << i;
        }
    }
}

}  // namespace
