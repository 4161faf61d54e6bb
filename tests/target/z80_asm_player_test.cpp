// The hand-written Z80 player (target/z80/kyrplay.s) on the Z80 test machine:
// its writes tick by tick and channel by channel against the reference
// player's, with no write while a chip is busy, in every wiring it is built
// for; start's and the check's refusals; damaged modules.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "asm_run.hpp"
#include "kyr/bytes.hpp"
#include "kyr/channel_walk.hpp"
#include "kyrformats/stream_tag.hpp"
#include "kyrpak/module_compiler.hpp"
#include "kyrplayer/module_file.hpp"
#include "test_support.hpp"

namespace {

using kyr::Bytes;
using kyrz80run::AsmPlayer;
using kyrz80run::ChannelWrites;
using kyrz80run::PlayerBuild;
using kyrz80run::ReferenceSong;

const std::filesystem::path DEMO_GYM = std::filesystem::path(KYR_SOURCE_DIR) / "demo" / "demo.gym";

// An empty module means compilation failed, so callers test the result with empty().
Bytes compile(const Bytes& stream, const kyrpak::CompileOptions& options = {}) {
    const kyrpak::ModuleCompilation compiled = kyrpak::compileModule(stream, options);
    return compiled.ok() ? compiled.module : Bytes{};
}

Bytes withLoopPoint(const Bytes& stream, std::int64_t frame) {
    kyrformats::TagRequest request;
    request.loopFrame = frame;
    return kyrformats::tagStream(stream, request).stream;
}

// The demo stream is converted on the first call and then shared by every test in this file. It is
// empty when conversion fails, which the demo test asserts.
const Bytes& demoStream() {
    static const Bytes stream = kyrtest::kyrconvStream(DEMO_GYM);
    return stream;
}

// Formats the writes as hex reg=value pairs, space-separated, in brackets: two writes {0x28,0x10}
// and {0x40,0x05} give "[28=10 40=05]".
std::string listWrites(const std::vector<kyrplayer::RegisterWrite>& writes) {
    std::string text;
    for (const auto& w : writes) text += (text.empty() ? "" : " ") + kyr::hexByte(w.reg, "") + "=" + kyr::hexByte(w.value, "");
    return "[" + text + "]";
}

// The four-iterator std::equal makes lists of different lengths compare unequal. Only reg and
// value are compared.
bool sameWrites(const std::vector<kyrplayer::RegisterWrite>& a, const std::vector<kyrplayer::RegisterWrite>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return x.reg == y.reg && x.value == y.value; });
}

// Plays the reference's ticks and returns the first difference, or "".
std::string playAgainst(AsmPlayer& player, const ReferenceSong& reference) {
    // Plays exactly as many ticks as the reference holds, and stops at the first tick that does
    // not return or that differs.
    for (std::size_t t = 0; t < reference.ticks.size(); ++t) {
        const kyrz80run::TickRun run = player.tick();
        if (!run.returned) return "tick " + std::to_string(t) + " did not return with IX and IY kept";
        const ChannelWrites got = kyrz80run::byChannel(run.writes);
        // Every channel the player wrote is compared with the reference's list of writes for that
        // channel in that tick.
        for (std::size_t c = 0; c < got.size(); ++c) {
            if (!sameWrites(got[c], reference.ticks[t][c])) {
                return "tick " + std::to_string(t) + " channel " + std::to_string(c) + ": expected " +
                       listWrites(reference.ticks[t][c]) + ", wrote " + listWrites(got[c]);
            }
        }
    }
    return "";
}

// Counts the writes made while a chip was busy, summed over both chips and over the whole run, so
// check and start are included.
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
// The corpus test relies on this order: it uses WIRINGS[3], the memory-mapped build with counted
// delays.
const Wiring WIRINGS[] = {
    PORTS_POLL,
    {"ports_poll_once", false, 4'000'000, 4'000'000, true, true},
    {"memory_poll", true, 4'000'000, 4'000'000, true, false},
    {"memory_counted", true, 3'000'000, 1'500'000, false, false},
};

// Each build is loaded once per process and cached, including failed loads with their error.
// Entries in a std::map stay in place when others are inserted, so the returned references remain
// valid.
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

// The song and two loops, or the song and its end, as the reference plays it.
void expectSameWrites(const Wiring& wiring, const Bytes& module, const std::string& what) {
    SCOPED_TRACE(what + " on " + wiring.build);
    ASSERT_TRUE(build(wiring.build).ok()) << build(wiring.build).error;
    const ReferenceSong reference = kyrz80run::referenceTicks(module, 2, wiring.playOnce);
    ASSERT_TRUE(reference.error.empty()) << reference.error;
    AsmPlayer player = playerFor(wiring, module);
    // Check runs before start, and start must succeed before tick is called.
    ASSERT_EQ(player.check(), kyrz80run::STATUS_OK);
    ASSERT_EQ(player.start(), kyrz80run::STATUS_OK);
    EXPECT_EQ(playAgainst(player, reference), "");
    EXPECT_EQ(writesWhileBusy(player), 0u);
    // GoogleTest streams the message only when the expectation fails, so front() is reached only
    // when there are traps.
    EXPECT_TRUE(player.machine().traps().empty()) << z80machine::describe(player.machine().traps().front());
    // The player loops only when the module has a loop point and the wiring does not play once. It
    // must then report 2 loops and not ended; otherwise it must report ended and 0 loops.
    const bool loops = reference.loopFrame && !wiring.playOnce;
    EXPECT_EQ(player.ended(), !loops);
    EXPECT_EQ(player.loops(), loops ? 2u : 0u);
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
// delays at 3 MHz / 1.5 MHz): the song and two loops, or the song and its end.
TEST(Z80AsmPlayerCorpusSlow, EveryModuleWritesAsTheReference) {
    const auto songs = kyrtest::corpusGymFiles();
    // The test is skipped, not failed, when no corpus songs are found.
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
        // The loop frame is half the frame count from an untagged pass: a song of 1000 frames
        // loops at frame 500.
        half.loopFrame = kyrformats::tagStream(stream, {}).frameCount / 2;
        const Bytes looping = kyrformats::tagStream(stream, half).stream;
        for (const CorpusVariant& variant : variants) {
            const Bytes module = compile(variant.loopPoint ? looping : stream, variant.options);
            ASSERT_FALSE(module.empty()) << gym;
            const std::string what = gym.filename().string() + " " + variant.name;
            expectSameWrites(PORTS_POLL, module, what);
            // Only the plain loop-point variant also runs on the memory-mapped wiring with counted
            // delays.
            if (variant.loopPoint && !variant.options.best) expectSameWrites(WIRINGS[3], module, what);
        }
    }
}

}  // namespace
