// The hand-written Z80 player (z80/asm/kyrplay.s) on the Z80 test machine:
// its writes tick by tick and channel by channel against the reference
// player's, with no write while a chip is busy, in every wiring it is built
// for; start's and the check's refusals; damaged modules.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "asm_run.hpp"
#include "kyr/bytes.hpp"
#include "kyr/ym_registers.hpp"
#include "kyr/channel_walk.hpp"
#include "kyrformats/stream_tag.hpp"
#include "kyrpak/module_compiler.hpp"
#include "kyrplayer/module_file.hpp"
#include "player_support.hpp"
#include "test_support.hpp"

namespace {

using kyr::Bytes;
using kyrz80run::AsmPlayer;
using kyrz80run::PlayerBuild;

const std::filesystem::path DEMO_GYM = std::filesystem::path(KYR_SOURCE_DIR) / "demo" / "demo.gym";

Bytes compile(const Bytes& stream, const kyrpak::CompileOptions& options = {}) {
    const kyrpak::ModuleCompilation compiled = kyrpak::compileModule(stream, options);
    return compiled.ok() ? compiled.module : Bytes{};
}

Bytes withLoopPoint(const Bytes& stream, std::int64_t frame) {
    kyrformats::TagRequest request;
    request.loopFrame = frame;
    return kyrformats::tagStream(stream, request).stream;
}

const Bytes& demoStream() {
    static const Bytes stream = kyrtest::kyrconvStream(DEMO_GYM);
    return stream;
}

// Plays as many ticks as `expected` holds and returns the first difference, or "".
std::string playAgainst(AsmPlayer& player, const targettest::ExpectedPlay& expected) {
    std::vector<targettest::TickWrites> played;
    for (std::size_t t = 0; t < expected.ticks.size(); ++t) {
        const kyrz80run::TickRun run = player.tick();
        if (!run.returned) return "tick " + std::to_string(t) + " did not return with IX and IY kept";
        played.push_back(run.chipWrites());
    }
    return targettest::firstDifference(expected, played);
}

std::uint64_t writesWhileBusy(AsmPlayer& player) {
    return player.machine().counts(0).writesWhileBusy + player.machine().counts(1).writesWhileBusy;
}

struct Wiring {
    const char* build;
    bool memoryMapped;
    std::uint32_t cpuHz;
    std::uint32_t chipHz;
    bool statusReadable;
    bool playOnce;
};

const Wiring PORTS_POLL{"ports_poll", false, 4'000'000, 4'000'000, true, false};
const Wiring WIRINGS[] = {
    PORTS_POLL,
    {"ports_poll_once", false, 4'000'000, 4'000'000, true, true},
    {"memory_poll", true, 4'000'000, 4'000'000, true, false},
    {"memory_counted", true, 3'000'000, 1'500'000, false, false},
};

const PlayerBuild& build(const char* name) {
    static std::map<std::string, PlayerBuild> builds;
    auto it = builds.find(name);
    if (it == builds.end()) it = builds.emplace(name, kyrz80run::loadPlayerBuild(name)).first;
    return it->second;
}

AsmPlayer playerFor(const Wiring& wiring, const Bytes& module) {
    return AsmPlayer(build(wiring.build),
                     kyrz80run::machineFor(wiring.memoryMapped, wiring.cpuHz, wiring.chipHz, wiring.statusReadable),
                     module);
}

// The song and one more round from the loop marks, or the song and the
// tick that keys every channel off, as the reference player plays it.
void expectSameWrites(const Wiring& wiring, const Bytes& module, const std::string& what) {
    SCOPED_TRACE(what + " on " + wiring.build);
    ASSERT_TRUE(build(wiring.build).ok()) << build(wiring.build).error;
    targettest::ExpectedPlay expected = targettest::expectedPlay(module, wiring.playOnce ? 1 : 2);
    ASSERT_TRUE(expected.error.empty()) << expected.error;
    if (wiring.playOnce) {
        targettest::ChannelWrites keysOff;
        for (int c = 0; c < kyr::CHANNEL_COUNT; ++c) {
            keysOff[static_cast<std::size_t>(c)] = {{kyr::KEY_REGISTER, static_cast<std::uint8_t>(kyr::chanOfChannel(c))}};
        }
        expected.ticks.push_back(keysOff);
    }
    AsmPlayer player = playerFor(wiring, module);
    ASSERT_EQ(player.check(), kyrz80run::STATUS_OK);
    ASSERT_EQ(player.start(), kyrz80run::STATUS_OK);
    EXPECT_EQ(playAgainst(player, expected), "");
    EXPECT_EQ(writesWhileBusy(player), 0u);
    EXPECT_TRUE(player.machine().traps().empty()) << z80machine::describe(player.machine().traps().front());
    EXPECT_EQ(player.ended(), wiring.playOnce);
    EXPECT_EQ(player.loops(), wiring.playOnce ? 0u : 1u);
}

TEST(Z80AsmPlayer, PlaysTheDemoSongAsTheReferenceInEveryWiring) {
    ASSERT_FALSE(demoStream().empty());
    const Bytes looping = compile(withLoopPoint(demoStream(), 132));
    const Bytes once = compile(demoStream());
    for (const Wiring& wiring : WIRINGS) {
        expectSameWrites(wiring, looping, "demo with a loop point");
        expectSameWrites(wiring, once, "demo without a loop point");
    }
}

}  // namespace

namespace {

struct CorpusVariant {
    const char* name;
    bool loopPoint;
    kyrpak::CompileOptions options;
};

kyrpak::CompileOptions bestParse() {
    kyrpak::CompileOptions options;
    options.best = true;
    return options;
}

kyrpak::CompileOptions partialKeysOn() {
    kyrpak::CompileOptions options;
    options.keyRules.partialKeys = kyr::PartialKeys::keyedOn;
    return options;
}

// Every corpus song, compiled three ways, on the default build (ports,
// polling) and on the arcade wiring (memory-mapped, write-only, counted
// delays at 3 MHz / 1.5 MHz): the song and one loop.
TEST(Z80AsmPlayerCorpusSlow, EveryModuleWritesAsTheReference) {
    const auto songs = kyrtest::corpusGymFiles();
    if (songs.empty()) GTEST_SKIP() << "no corpus";
    const CorpusVariant variants[] = {
        {"with a loop point", true, {}},
        {"--best, with a loop point", true, bestParse()},
        {"--partial-keys on", false, partialKeysOn()},
    };
    for (const auto& gym : songs) {
        const Bytes stream = kyrtest::kyrconvStream(gym);
        ASSERT_FALSE(stream.empty()) << gym;
        kyrformats::TagRequest half;
        half.loopFrame = kyrformats::tagStream(stream, {}).frameCount / 2;
        const Bytes looping = kyrformats::tagStream(stream, half).stream;
        for (const CorpusVariant& variant : variants) {
            const Bytes module = compile(variant.loopPoint ? looping : stream, variant.options);
            ASSERT_FALSE(module.empty()) << gym;
            const std::string what = gym.filename().string() + " " + variant.name;
            expectSameWrites(PORTS_POLL, module, what);
            if (variant.loopPoint && !variant.options.best) expectSameWrites(WIRINGS[3], module, what);
        }
    }
}

}  // namespace

namespace {

// A module of six channel codes behind three header strings (empty ones by
// default).
Bytes moduleOfCodes(const std::array<Bytes, 6>& codes, const Bytes& headerStrings = Bytes(3, 0)) {
    std::array<std::int32_t, 6> sizes{};
    for (std::size_t c = 0; c < codes.size(); ++c) sizes[c] = static_cast<std::int32_t>(codes[c].size());
    const auto offsets = kyr::channelOffsets(static_cast<std::int64_t>(headerStrings.size()), sizes);
    Bytes module = kyr::moduleHeader(*offsets, headerStrings);
    for (const Bytes& code : codes) module.insert(module.end(), code.begin(), code.end());
    return module;
}

// The module with `code` as channel 5, the last: it runs to the module's end.
Bytes moduleWithLastCode(const Bytes& code, const Bytes& headerStrings = Bytes(3, 0)) {
    const Bytes empty = kyrtest::bytes({0x7F});
    return moduleOfCodes({empty, empty, empty, empty, empty, code}, headerStrings);
}

bool walkAccepts(const Bytes& module) {
    const kyrplayer::ModuleFile file = kyrplayer::readModule(module);
    if (!file.ok()) return false;
    for (int c = 0; c < kyr::CHANNEL_COUNT; ++c) {
        if (!kyr::expandChannelCode(file.channelCode(c)).ok()) return false;
    }
    return true;
}

int checkStatus(const Bytes& module) {
    AsmPlayer player = playerFor(PORTS_POLL, module);
    const int status = player.check();
    EXPECT_TRUE(player.machine().traps().empty()) << z80machine::describe(player.machine().traps().front());
    return status;
}

Bytes repeated(const Bytes& piece, int times) {
    Bytes out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Z80AsmPlayerCheck, AcceptsExactlyTheCodesTheChannelWalkAccepts) {
    using kyrtest::bytes;
    // Frame ops of 3 bytes: 900 bytes reach over several 256-byte pages; 27000
    // bytes over more pages than the check keeps the first op of.
    const Bytes long900 = repeated(bytes({0x01, 0x22, 0x11}), 300);
    const Bytes long27000 = repeated(bytes({0x01, 0x22, 0x11}), 9000);
    struct Case {
        const char* what;
        Bytes code;
        int status;
    };
    using namespace kyrz80run;
    const Case cases[] = {
        {"every kind of op", bytes({0x03, 0x22, 0x11, 0xB4, 0xC0, 0xD3, 0xFE, 0x7E, 0xFF, 0xF6, 0xD0, 0x03, 0xFF, 0xF7,
                                    0xBF, 0xFF, 0xEF, 0x7F}), STATUS_OK},
        {"a repeated run holding a reference", bytes({0x03, 0x22, 0x11, 0xB4, 0xC0, 0xFF, 0xF9, 0xD0, 0x02, 0xFF, 0xF5, 0x7F}), STATUS_OK},
        {"no end mark", bytes({0x03, 0x22, 0x11, 0xB4, 0xC0, 0xD3}), STATUS_NO_END_MARK},
        {"an op cut off by the module's end", bytes({0x03, 0x22, 0x11}), STATUS_OP_CUT_OFF},
        {"a reference before the code", bytes({0xFF, 0xFD, 0x7F}), STATUS_TARGET_OUT_OF_RANGE},
        {"a reference to itself", bytes({0xBF, 0xFF, 0xFD, 0x7F}), STATUS_TARGET_OUT_OF_RANGE},
        {"a reference into an op", bytes({0x03, 0x22, 0x11, 0xB4, 0xC0, 0xFF, 0xFA, 0x7F}), STATUS_TARGET_INSIDE_OP},
        {"a reference to a reference", bytes({0x03, 0x22, 0x11, 0xB4, 0xC0, 0xFF, 0xF9, 0xFF, 0xFC, 0x7F}), STATUS_NESTING},
        {"a repeat block of 0 ops", bytes({0x03, 0x22, 0x11, 0xB4, 0xC0, 0xD0, 0x00, 0xFF, 0xF7, 0x7F}), STATUS_EMPTY_REPEAT},
        {"a repeat block inside a run", bytes({0x01, 0x22, 0x11, 0xD0, 0x01, 0xFF, 0xF9, 0xD0, 0x02, 0xFF, 0xF8, 0x7F}), STATUS_NESTING},
        {"a run that reaches its own block", bytes({0x01, 0x22, 0x11, 0xD0, 0x02, 0xFF, 0xF9, 0x7F}), STATUS_NESTING},
        // Long references 900 bytes on, to position 3 (an op) and 4 (inside one).
        {"a far reference to an op", long900 + bytes({0xBF, 0xFC, 0x7C, 0x7F}), STATUS_OK},
        {"a far reference into an op", long900 + bytes({0xBF, 0xFC, 0x7D, 0x7F}), STATUS_TARGET_INSIDE_OP},
        // Two faults: the earlier op's comes out (here a target at 802, inside an
        // op), whatever the kind; the grid's before all.
        {"into an op, then before the code", long900 + bytes({0xBF, 0xFF, 0x9B, 0xBF, 0xFC, 0x75, 0x7F}),
         STATUS_TARGET_INSIDE_OP},
        {"before the code, then into an op", long900 + bytes({0xBF, 0xFC, 0x78, 0xBF, 0xFC, 0x7A, 0x7F}),
         STATUS_TARGET_OUT_OF_RANGE},
        {"before the code, then an op cut off", bytes({0xFF, 0xFD, 0x03, 0x22}), STATUS_OP_CUT_OFF},
        // 27000 bytes on, 1005 bytes back to position 25998 (an op) and 25999
        // (inside one); all the way back to position 3 and 4.
        {"a reference far on", long27000 + bytes({0xBF, 0xFC, 0x13, 0x7F}), STATUS_OK},
        {"a reference far on into an op", long27000 + bytes({0xBF, 0xFC, 0x14, 0x7F}), STATUS_TARGET_INSIDE_OP},
        {"a repeat block far on", long27000 + bytes({0xD0, 0x02, 0xFC, 0x12, 0x7F}), STATUS_OK},
        {"a reference far back", long27000 + bytes({0xBF, 0x96, 0x88, 0x7F}), STATUS_OK},
        {"a reference far back into an op", long27000 + bytes({0xBF, 0x96, 0x89, 0x7F}), STATUS_TARGET_INSIDE_OP},
        {"a repeat block far back", long27000 + bytes({0xD0, 0x02, 0x96, 0x87, 0x7F}), STATUS_OK},
        {"a reference far back to a reference",
         bytes({0x01, 0x22, 0x11, 0xFF, 0xFB}) + long27000 + bytes({0xBF, 0x96, 0x83, 0x7F}), STATUS_NESTING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes module = moduleWithLastCode(c.code);
        ASSERT_EQ(walkAccepts(module), c.status == STATUS_OK) << "the fixture is not what it says";
        EXPECT_EQ(checkStatus(module), c.status);
        targettest::HostPlayer portable;
        EXPECT_EQ(portable.check(module), c.status) << "the portable player's status";
    }
}

// The channels are checked in order: the first faulty one names the fault,
// though a later one's fault comes earlier in the grid's order.
TEST(Z80AsmPlayerCheck, TheFirstFaultyChannelNamesTheFault) {
    using kyrtest::bytes;
    const Bytes empty = bytes({0x7F});
    const Bytes module = moduleOfCodes({empty, bytes({0xFF, 0xFD, 0x7F}), empty, empty, empty, bytes({0x03, 0x22})});
    EXPECT_EQ(checkStatus(module), kyrz80run::STATUS_TARGET_OUT_OF_RANGE);
    targettest::HostPlayer portable;
    EXPECT_EQ(portable.check(module), kyrz80run::STATUS_TARGET_OUT_OF_RANGE);
}

// A reference to every point of 690 bytes of ops of 65, 3 and 1 bytes, which
// run over 256-byte page boundaries at many points: accepted exactly at an op
// start, as the portable player says. The reference stands right behind them,
// or 7.5 KB on (about as many pages back as the check keeps the first op of),
// or 17 KB on (further back); the ops start at the code's start, or cross a
// 1 KB line inside their first op, or lie in the code's first 1 KB block
// though that block's first page holds no code (behind long header strings).
TEST(Z80AsmPlayerCheckSlow, AReferenceIsAcceptedExactlyAtAnOpStart) {
    const Bytes frame65 = kyrtest::bytes({0x3F}) + repeated(kyrtest::bytes({0x22, 0x11}), 32);
    Bytes ops;
    std::vector<bool> opStart;
    for (int round = 0; round < 10; ++round) {
        for (const Bytes& op : {frame65, kyrtest::bytes({0x01, 0x22, 0x11}), kyrtest::bytes({0xE5})}) {
            for (std::size_t i = 0; i < op.size(); ++i) opStart.push_back(i == 0);
            ops.insert(ops.end(), op.begin(), op.end());
        }
    }
    struct Layout {
        const char* what;
        std::size_t titleBytes;  // of the first header string
        bool acrossBlockLine;    // the first op crosses a 1 KB line at its 30th byte
        int gapOps;              // of 65 bytes, between the ops and the reference
    };
    const Layout layouts[] = {
        {"right behind", 0, false, 0},
        {"7.5 KB on", 0, false, 116},
        {"17 KB on", 0, false, 262},
        {"right behind, across a 1 KB line", 0, true, 0},
        {"17 KB on, across a 1 KB line", 0, true, 262},
        {"17 KB on, in the code's first block, off its first page", 700, false, 262},
    };
    targettest::HostPlayer portable;
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        Bytes headerStrings(layout.titleBytes, 'T');
        headerStrings.resize(layout.titleBytes + 3, 0);
        const std::size_t codeAt = kyrz80run::MODULE_ADDRESS + moduleWithLastCode({}, headerStrings).size();
        if (layout.titleBytes != 0) {
            ASSERT_NE(codeAt / 256 % 4, 0u) << "the fixture is not what it says";
        }
        const std::size_t lead = layout.acrossBlockLine ? (1024 - (codeAt + 30) % 1024) % 1024 : 0;
        const Bytes code = Bytes(lead, 0xE5) + ops + repeated(frame65, layout.gapOps);
        const std::size_t behind = code.size() + 3;  // behind the long reference
        for (std::size_t target = lead; target < lead + ops.size(); ++target) {
            SCOPED_TRACE("target " + std::to_string(target) + ", reference at " + std::to_string(code.size()));
            const auto field = static_cast<std::uint16_t>(target - behind);
            const Bytes module = moduleWithLastCode(
                code + kyrtest::bytes({0xBF, static_cast<std::uint8_t>(field >> 8), static_cast<std::uint8_t>(field), 0x7F}),
                headerStrings);
            const int expected = opStart[target - lead] ? kyrz80run::STATUS_OK : kyrz80run::STATUS_TARGET_INSIDE_OP;
            ASSERT_EQ(portable.check(module), expected) << "the fixture is not what it says";
            ASSERT_EQ(checkStatus(module), expected);
        }
    }
}

// A channel code of 50 KB made to keep the check busy: 18 KB of one-byte ops,
// then long references, each to the last op before a 1 KB line more than
// 16 KB behind it (as far on as that allows), so that every target lies far
// behind the pages whose first op the check keeps, at the far end of the
// 1 KB it walks them from. A step of that walk over a one-byte op takes about
// 200 cycles, so a reference costs at most about 1 KB of such steps, and the
// rest of the check less than 40 M cycles; a walk from the code's start would
// take 13 times as long.
Bytes farBackReferences(std::size_t fillerBytes, std::size_t codeBytes) {
    const std::size_t codeAt = kyrz80run::MODULE_ADDRESS + moduleWithLastCode({}).size();
    Bytes code(fillerBytes, 0xE5);
    while (code.size() + 4 <= codeBytes) {
        const std::size_t behind = code.size() + 3;
        const std::size_t reach = std::min(fillerBytes, code.size() - 16 * 1024 - 257);
        const std::size_t target = (codeAt + reach) / 1024 * 1024 - 1 - codeAt;
        const auto field = static_cast<std::uint16_t>(target - behind);
        code.push_back(0xBF);
        code.push_back(static_cast<std::uint8_t>(field >> 8));
        code.push_back(static_cast<std::uint8_t>(field));
    }
    code.push_back(0x7F);
    return code;
}

TEST(Z80AsmPlayerCheckSlow, ManyReferencesFarBackAreCheckedInBoundedTime) {
    const std::size_t fillerBytes = 18 * 1024;
    const Bytes code = farBackReferences(fillerBytes, 50 * 1024);
    const std::uint64_t references = (code.size() - 1 - fillerBytes) / 3;
    const Bytes module = moduleWithLastCode(code);
    ASSERT_TRUE(walkAccepts(module)) << "the fixture is not what it says";
    AsmPlayer player = playerFor(PORTS_POLL, module);
    const std::uint64_t before = player.machine().cycle();
    ASSERT_EQ(player.check(), kyrz80run::STATUS_OK);
    const std::uint64_t cycles = player.machine().cycle() - before;
    EXPECT_LE(cycles, references * 1024 * 210 + 40'000'000) << references << " references";
}

// The check spends the state: the player stays stopped until a start.
TEST(Z80AsmPlayerCheck, LeavesThePlayerStopped) {
    AsmPlayer player = playerFor(PORTS_POLL, compile(demoStream()));
    auto writesIn60Ticks = [&] {
        std::size_t writes = 0;
        for (int t = 0; t < 60; ++t) writes += player.tick().writes.size();
        return writes;
    };
    ASSERT_EQ(player.start(), kyrz80run::STATUS_OK);
    EXPECT_GT(writesIn60Ticks(), 0u);
    ASSERT_EQ(player.check(), kyrz80run::STATUS_OK);
    EXPECT_TRUE(player.ended());
    EXPECT_EQ(writesIn60Ticks(), 0u);
    ASSERT_EQ(player.start(), kyrz80run::STATUS_OK);
    EXPECT_GT(writesIn60Ticks(), 0u);
}

// Start and the check refuse a module whose frame does not fit, with the same
// status; nothing plays after a refusal.
TEST(Z80AsmPlayerCheck, StartRefusesAModuleThatDoesNotFit) {
    using kyrtest::bytes;
    const Bytes sound = moduleWithLastCode(bytes({0x7F}));
    auto changed = [&](std::size_t at, std::uint8_t value) {
        Bytes module = sound;
        module[at] = value;
        return module;
    };
    struct Case {
        const char* what;
        Bytes module;
        int status;
        std::uint16_t size = 0;  // given to start, when not the module's own
    };
    Bytes unterminated(sound.begin(), sound.begin() + 36);
    unterminated.push_back(0x41);
    const Case cases[] = {
        {"shorter than the fixed header", Bytes(sound.begin(), sound.begin() + 20), kyrz80run::STATUS_SHORT},
        {"the fixed header alone", Bytes(sound.begin(), sound.begin() + 34), kyrz80run::STATUS_HEADER_STRINGS},
        {"another signature", changed(4, 'P'), kyrz80run::STATUS_SIGNATURE},
        {"header strings without end", unterminated, kyrz80run::STATUS_HEADER_STRINGS},
        {"an offset inside the header", changed(10, 36), kyrz80run::STATUS_OFFSET},
        {"an offset outside the module", changed(20, 100), kyrz80run::STATUS_OFFSET},
        {"a module running past 0xFFFF", sound, kyrz80run::STATUS_OFFSET, 0xF000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AsmPlayer player = playerFor(PORTS_POLL, c.module);
        if (c.size != 0) player.moduleSize = c.size;
        EXPECT_EQ(player.check(), c.status);
        EXPECT_EQ(player.start(), c.status);
        EXPECT_TRUE(player.ended());
        EXPECT_TRUE(player.tick().writes.empty());
        EXPECT_TRUE(player.machine().traps().empty()) << z80machine::describe(player.machine().traps().front());
    }
}

}  // namespace

namespace {

// A damaged module: the check refuses it exactly when the channel walk does,
// naming the fault the portable player names; one it accepts plays without
// reading outside the module, every tick within one frame of CPU time.
void expectCheckedAndSafe(const Bytes& module, const std::string& what) {
    SCOPED_TRACE(what);
    if (module.size() > kyrz80run::MAX_MODULE_BYTES) return;
    AsmPlayer player = playerFor(PORTS_POLL, module);
    const int status = player.check();
    ASSERT_EQ(status == kyrz80run::STATUS_OK, walkAccepts(module)) << "status " << status;
    targettest::HostPlayer portable;
    ASSERT_EQ(status, portable.check(module)) << "the portable player names another fault";
    if (status != kyrz80run::STATUS_OK) return;
    ASSERT_EQ(player.start(), kyrz80run::STATUS_OK);
    const std::uint64_t frameCycles = player.machine().frameStart(1);
    for (int t = 0; t < 120; ++t) {
        const kyrz80run::TickRun run = player.tick();
        ASSERT_TRUE(run.returned) << "tick " << t;
        ASSERT_LT(run.cycles, frameCycles) << "tick " << t;
        ASSERT_EQ(targettest::strayWrite(run.chipWrites()), "") << "tick " << t;
    }
    EXPECT_TRUE(player.machine().traps().empty()) << z80machine::describe(player.machine().traps().front());
    EXPECT_EQ(writesWhileBusy(player), 0u);
}

TEST(Z80AsmPlayerDamagedSlow, TheCheckRefusesOrThePlayerStaysInside) {
    const std::vector<Bytes> seeds = targettest::fuzzSeedModules();
    for (std::size_t i = 0; i < seeds.size(); ++i) expectCheckedAndSafe(seeds[i], "seed " + std::to_string(i));
    const auto songs = kyrtest::corpusGymFiles();
    if (songs.empty()) GTEST_SKIP() << "no corpus";
    std::mt19937 random(21);
    for (const char* name : {"sonic.gym", "Actraiser_-_Fillmore.gym"}) {
        const Bytes module = compile(kyrtest::kyrconvStream(kyrtest::corpusDir() / name));
        ASSERT_FALSE(module.empty()) << name;
        for (int m = 0; m < 150; ++m) {
            Bytes damaged = module;
            const int changes = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < changes; ++i) {
                damaged[10 + random() % (damaged.size() - 10)] = static_cast<std::uint8_t>(random());
            }
            if (m % 10 == 0) damaged.resize(damaged.size() - 1 - random() % 64);
            expectCheckedAndSafe(damaged, std::string(name) + " mutation " + std::to_string(m));
        }
    }
}

}  // namespace

namespace {

// The assembly player and the portable player (SDCC's build) side by side on
// the test machine: the same writes per channel in every tick, the same end.
std::string sideBySide(const Bytes& module, std::int64_t ticks) {
    z80machine::Z80Player portable(targettest::machineFor("kyrplay_ports_poll"),
                                   z80machine::playerImagePath("kyrplay_ports_poll"));
    if (!portable.error().empty()) return portable.error();
    if (!portable.loadModule(module) || portable.start() != 0) return "the portable player refuses it";
    const targettest::Z80Run portableRun = targettest::playOnZ80(portable, ticks);
    if (!portableRun.error.empty()) return "the portable player: " + portableRun.error;
    targettest::ExpectedPlay expected;
    for (const auto& tick : portableRun.writes) expected.ticks.push_back(targettest::byChannel(tick));
    expected.songTicks = ticks;

    AsmPlayer player = playerFor(PORTS_POLL, module);
    if (player.check() != 0 || player.start() != 0) return "the assembly player refuses it";
    const std::string difference = playAgainst(player, expected);
    if (!difference.empty()) return difference;
    if (player.loops() != portable.loops() || player.ended() != portable.ended()) return "a different end or loop count";
    return "";
}

TEST(Z80AsmPlayer, WritesAsThePortablePlayerTickByTick) {
    const Bytes module = compile(withLoopPoint(demoStream(), 132));
    const targettest::ExpectedPlay song = targettest::expectedPlay(module, 2);
    EXPECT_EQ(sideBySide(module, static_cast<std::int64_t>(song.ticks.size()) + 5), "");
}

TEST(Z80AsmPlayerCorpusSlow, WritesAsThePortablePlayerOnEveryCorpusSong) {
    const auto songs = kyrtest::corpusGymFiles();
    if (songs.empty()) GTEST_SKIP() << "no corpus";
    for (const auto& gym : songs) {
        const Bytes module = compile(kyrtest::kyrconvStream(gym));
        if (module.size() > z80machine::MAX_MODULE_SIZE) continue;
        const targettest::ExpectedPlay song = targettest::expectedPlay(module, 1);
        EXPECT_EQ(sideBySide(module, static_cast<std::int64_t>(song.ticks.size()) + 2), "") << gym;
    }
}

}  // namespace

namespace {

// The README's example program, as built: it checks and starts the demo song
// compiled into it and ticks from the frame interrupt. Each channel's writes
// are the reference's, in order, for as many ticks as interrupts were taken.
// Start keys every channel off and sets every channel register of both chips
// to 0 in every wiring, with no write while busy and no status read where
// there is none; a refused start writes nothing.
TEST(Z80AsmPlayer, StartResetsTheChipsBeforeTheSong) {
    const Bytes module = compile(demoStream());
    for (const Wiring& wiring : WIRINGS) {
        SCOPED_TRACE(wiring.build);
        AsmPlayer player = playerFor(wiring, module);
        ASSERT_EQ(player.start(), kyrz80run::STATUS_OK);
        std::vector<kyr::ChipWrite> written;
        for (const auto& w : player.machine().writes()) written.push_back({w.chip, w.reg, w.value});
        EXPECT_TRUE(targettest::beginsWithReset(written, true)) << written.size() << " writes";
        EXPECT_EQ(writesWhileBusy(player), 0u);
        if (!wiring.statusReadable) {
            EXPECT_EQ(player.machine().counts(0).statusReads + player.machine().counts(1).statusReads, 0u);
        }
    }
    Bytes refused = module;
    refused[0] ^= 1;
    AsmPlayer player = playerFor(PORTS_POLL, refused);
    EXPECT_EQ(player.start(), kyrz80run::STATUS_SIGNATURE);
    EXPECT_TRUE(player.machine().writes().empty());
}

// Every entry stays within the stack README and kyrz80.h give (16 bytes, the
// return address included): the check of a module, start, a song with its
// loop, and stop.
TEST(Z80AsmPlayer, UsesAtMostSixteenBytesOfStack) {
    const Bytes module = compile(withLoopPoint(demoStream(), 132));
    AsmPlayer player = playerFor(PORTS_POLL, module);
    targettest::markStack(player.machine(), kyrz80run::STACK_BOTTOM);
    ASSERT_EQ(player.check(), kyrz80run::STATUS_OK);
    ASSERT_EQ(player.start(), kyrz80run::STATUS_OK);
    for (std::int64_t t = 0; t < targettest::expectedPlay(module, 2).songTicks + 200; ++t) ASSERT_TRUE(player.tick().returned);
    ASSERT_TRUE(player.stop().returned);
    EXPECT_EQ(player.loops(), 1u);
    EXPECT_LE(targettest::stackBytesUsed(player.machine(), kyrz80run::STACK_BOTTOM), 16u);
}

// A state placed across a 256-byte page (0xFDC0..0xFE2B) is refused by the
// check and by start, which then write nothing and leave the player stopped.
TEST(Z80AsmPlayer, RefusesAStateAcrossAPage) {
    const PlayerBuild& across = build("state_across_page");
    ASSERT_TRUE(across.ok()) << across.error;
    ASSERT_NE(across.stateAddress >> 8, (across.stateAddress + across.stateBytes - 1) >> 8);
    AsmPlayer player(across, kyrz80run::machineFor(false), compile(demoStream()));
    EXPECT_EQ(player.check(), kyrz80run::STATUS_STATE_PAGE);
    EXPECT_EQ(player.start(), kyrz80run::STATUS_STATE_PAGE);
    EXPECT_TRUE(player.ended());
    EXPECT_TRUE(player.tick().writes.empty());
    EXPECT_TRUE(player.machine().writes().empty());
    EXPECT_TRUE(player.machine().traps().empty()) << z80machine::describe(player.machine().traps().front());
}

// One corpus song after another (stopped, then the next started): the chips'
// channel registers end as they do with the second song played alone,
// although the first leaves registers behind that the second never writes.
TEST(Z80AsmPlayerCorpusSlow, ASongAfterAnotherEndsWithTheRegistersItHasAlone) {
    if (kyrtest::corpusGymFiles().empty()) GTEST_SKIP() << "no corpus";
    const Bytes first = compile(kyrtest::kyrconvStream(kyrtest::corpusDir() / "pantry.gym"));
    const Bytes second = compile(kyrtest::kyrconvStream(kyrtest::corpusDir() / "sonic.gym"));
    ASSERT_FALSE(first.empty() || second.empty());
    constexpr int SECOND_TICKS = 600;
    const auto images = [](const std::vector<z80machine::ChipWriteEvent>& writes, std::size_t from, std::size_t to) {
        targettest::TickWrites chosen;
        for (std::size_t i = from; i < to; ++i) chosen.push_back({writes[i].chip, writes[i].reg, writes[i].value});
        targettest::RegisterImages image{};
        targettest::applyWrites(image, chosen);
        return image;
    };

    AsmPlayer alone = playerFor(PORTS_POLL, second);
    ASSERT_EQ(alone.start(), kyrz80run::STATUS_OK);
    for (int t = 0; t < SECOND_TICKS; ++t) ASSERT_TRUE(alone.tick().returned);
    const auto& aloneWrites = alone.machine().writes();
    const targettest::RegisterImages expected = images(aloneWrites, 0, aloneWrites.size());

    Bytes both = first;
    both.insert(both.end(), second.begin(), second.end());
    AsmPlayer player = playerFor(PORTS_POLL, both);
    ASSERT_EQ(player.startAt(kyrz80run::MODULE_ADDRESS, static_cast<std::uint16_t>(first.size())), 0);
    const std::int64_t firstTicks = targettest::expectedPlay(first, 1).songTicks;
    for (std::int64_t t = 0; t < firstTicks; ++t) ASSERT_TRUE(player.tick().returned);
    ASSERT_TRUE(player.stop().returned);
    const std::size_t secondStart = player.machine().writes().size();
    ASSERT_EQ(player.startAt(static_cast<std::uint16_t>(kyrz80run::MODULE_ADDRESS + first.size()),
                             static_cast<std::uint16_t>(second.size())),
              0);
    const std::size_t secondTicks = player.machine().writes().size();
    for (int t = 0; t < SECOND_TICKS; ++t) ASSERT_TRUE(player.tick().returned);
    const auto& writes = player.machine().writes();
    EXPECT_EQ(targettest::channelRegisterDifferences(images(writes, 0, writes.size()), expected), "");
    // Without start's writes, the first song's registers would stay.
    targettest::RegisterImages withoutReset = images(writes, 0, secondStart);
    for (std::size_t i = secondTicks; i < writes.size(); ++i) withoutReset[writes[i].chip & 1][writes[i].reg] = writes[i].value;
    EXPECT_NE(targettest::channelRegisterDifferences(withoutReset, expected), "");
    EXPECT_EQ(writesWhileBusy(player), 0u);
}

TEST(Z80AsmPlayer, TheExampleProgramPlaysItsSongFromTheFrameInterrupt) {
    const std::filesystem::path example = std::filesystem::path(KYRZ80_BUILD_DIR) / "example";
    const z80machine::MemoryImage image = z80machine::readIntelHex(
        [&] {
            const Bytes text = kyrtest::readFile(example / "asm_player_demo.ihx");
            return std::string(text.begin(), text.end());
        }());
    ASSERT_TRUE(image.ok()) << image.error;
    const Bytes module = kyrtest::readFile(example / "out.kyc");
    z80machine::Z80Machine machine(kyrz80run::machineFor(false));
    machine.load(image);
    machine.startProgram(0x0000, 0x0000);
    machine.runFrames(300);
    ASSERT_TRUE(machine.traps().empty()) << z80machine::describe(machine.traps().front());
    const auto ticks = static_cast<std::size_t>(machine.interruptsTaken());
    // The check and start take a few frames with interrupts off; then every frame ticks.
    EXPECT_EQ(ticks + machine.interruptsMissed(), 300u);
    ASSERT_GT(ticks, 290u);

    const targettest::ExpectedPlay expected = targettest::expectedPlay(module, 2);
    ASSERT_GE(expected.ticks.size(), ticks);
    targettest::ChannelWrites expectedByChannel;
    for (std::size_t t = 0; t < ticks; ++t) {
        for (std::size_t c = 0; c < 6; ++c) {
            const auto& w = expected.ticks[t][c];
            expectedByChannel[c].insert(expectedByChannel[c].end(), w.begin(), w.end());
        }
    }
    std::vector<kyr::ChipWrite> written;
    for (const auto& w : machine.writes()) written.push_back({w.chip, w.reg, w.value});
    // Start's writes come first; the song's follow.
    ASSERT_TRUE(targettest::beginsWithReset(written));
    written.erase(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(targettest::resetWrites().size()));
    const targettest::ChannelWrites playedByChannel = targettest::byChannel(written);
    for (std::size_t c = 0; c < 6; ++c) {
        EXPECT_EQ(targettest::writesText(playedByChannel[c]), targettest::writesText(expectedByChannel[c])) << "channel " << c;
    }
    EXPECT_EQ(machine.counts(0).writesWhileBusy + machine.counts(1).writesWhileBusy, 0u);
}

}  // namespace

namespace {

// `ticks` ticks of a hand-made module (one the channel walk accepts) on the
// assembly player against the portable player built for the host: the same
// writes, the same end and loops, no write while busy. Returns the loops.
unsigned expectPlaysAsThePortablePlayer(const Bytes& module, int ticks) {
    EXPECT_TRUE(walkAccepts(module));
    targettest::HostPlayer portable;
    EXPECT_EQ(portable.start(module), 0);
    targettest::ExpectedPlay expected;
    for (int t = 0; t < ticks; ++t) expected.ticks.push_back(targettest::byChannel(portable.tick()));
    AsmPlayer player = playerFor(PORTS_POLL, module);
    EXPECT_EQ(player.start(), kyrz80run::STATUS_OK);
    EXPECT_EQ(playAgainst(player, expected), "");
    EXPECT_EQ(player.ended(), portable.ended());
    EXPECT_EQ(player.loops(), portable.loops());
    EXPECT_EQ(writesWhileBusy(player), 0u);
    return player.loops();
}

// Loops of hand-made modules, against the portable player built for the
// host: a channel whose loop holds no frame or that has no loop mark is keyed
// off and stays silent, the others go round; a loop mark inside a repeated
// run goes on inside the run; with no loop holding a frame the song ends.
// Pairs for chip registers (prescaler, timers, key, SSG) are left out, a
// channel register's written: as the portable player does.
TEST(Z80AsmPlayer, APairForAChipRegisterIsNotWritten) {
    std::array<Bytes, 6> codes;
    for (int c = 0; c < 6; ++c) {
        codes[static_cast<std::size_t>(c)] = targettest::CodeBuilder(c).empty().loopMark().empty().endMark().code();
    }
    codes[0] = targettest::CodeBuilder(0)
                   .loopMark()
                   .frame(false, false, std::nullopt,
                          {{0x2D, 0}, {0x27, 0x3F}, {0x28, 0xFC}, {0x08, 0x0F}, {0x30, 0x71}, {0x21, 1}})
                   .endMark()
                   .code();
    const Bytes module = targettest::moduleOf(codes);
    expectPlaysAsThePortablePlayer(module, 4);
    AsmPlayer player = playerFor(PORTS_POLL, module);
    ASSERT_EQ(player.start(), kyrz80run::STATUS_OK);
    const std::vector<kyr::ChipWrite> writes = player.tick().chipWrites();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].reg, 0x30);
}

TEST(Z80AsmPlayer, GoesRoundAsThePortablePlayer) {
    using kyrtest::bytes;
    const Bytes plain = bytes({0x7E, 0x01, 0x22, 0x11, 0xFE, 0x03, 0x22, 0x15, 0x34, 0x1F, 0x7F});
    struct Case {
        const char* what;
        std::array<Bytes, 6> codes;
    };
    const Bytes emptyLoop = bytes({0x7E, 0x00, 0x7E, 0x7F});
    const Bytes noMark = bytes({0x01, 0x22, 0x11, 0x00, 0x7F});
    // Frames 01 22 11 / D1 / D2, then a repeat of those three ops whose run holds a loop mark.
    const Bytes markInRun = bytes({0x7E, 0x01, 0x22, 0x11, 0x7E, 0xD1, 0xD2, 0xD0, 0x04, 0xFF, 0xF5, 0x7F});
    const Case cases[] = {
        {"a channel whose loop holds no frame", {emptyLoop, plain, plain, plain, plain, plain}},
        {"a channel without a loop mark", {plain, plain, plain, noMark, plain, plain}},
        {"a loop mark inside a repeated run", {markInRun, plain, markInRun, plain, plain, plain}},
        {"no loop holds a frame", {emptyLoop, emptyLoop, emptyLoop, emptyLoop, emptyLoop, emptyLoop}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectPlaysAsThePortablePlayer(moduleOfCodes(c.codes), 40);
    }
}

// A reference stands for the one op at its target, whatever it is: the
// compiler points only at frame ops, but the check accepts a slide, a wait or
// a loop mark there, and the player replays them as the portable player does
// (a mark taken there goes on behind the reference; a reference inside a
// repeated run counts as one op of the run).
TEST(Z80AsmPlayer, ReplaysAReferencesTargetOfAnyKindAsThePortablePlayer) {
    using kyrtest::bytes;
    const Bytes plain = bytes({0x7E, 0x01, 0x22, 0x11, 0xFE, 0x03, 0x22, 0x15, 0x34, 0x1F, 0x7F});
    // 0: mark, 1: frame 01 22 11, 4: slide +3, 5: wait 2, 6: ref -> 4 (the slide),
    // 8: ref -> 5 (the wait), 10: ref -> 0 (the mark), 12: frame 01 22 15, 15: end.
    const Bytes targets = bytes({0x7E, 0x01, 0x22, 0x11, 0xD3, 0xFE, 0xFF, 0xFC, 0xFF, 0xFB, 0xFF, 0xF4, 0x01, 0x22,
                                 0x15, 0x7F});
    // 0: mark, 1: frame, 4: slide -2, 5: ref -> 4 (the slide), 7: a repeat of the two ops from 4
    // (the slide and the reference), 11: end.
    const Bytes inRun = bytes({0x7E, 0x01, 0x22, 0x11, 0xCE, 0xFF, 0xFD, 0xD0, 0x02, 0xFF, 0xF9, 0x7F});
    const Bytes module = moduleOfCodes({targets, plain, inRun, plain, targets, inRun});
    ASSERT_EQ(targettest::HostPlayer().check(module), kyrz80run::STATUS_OK);
    ASSERT_EQ(checkStatus(module), kyrz80run::STATUS_OK);
    EXPECT_GT(expectPlaysAsThePortablePlayer(module, 60), 0u);
}

}  // namespace
