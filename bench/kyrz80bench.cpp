// Cycles per tick of the two Z80 players on the Z80 test machine, per corpus
// song, against the chips' floor: the larger of the two chips' data writes
// times 192 chip clocks, in CPU cycles. The hand-written assembly player
// (z80/asm) and the portable C player built by SDCC (z80/c), both at
// 4 MHz CPU / 4 MHz chips with status polling; then the assembly player on
// the arcade wiring (3 MHz CPU, 1.5 MHz write-only chips, counted delays).
//
//   kyrz80bench [CORPUS_DIR]
//
// Each song is its module as kyrpak compiles the GYM (no loop point), played
// from its start up to the tick that goes round to its loop mark.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "asm_run.hpp"
#include "kyrconv/convert.hpp"
#include "kyrpak/module_compiler.hpp"
#include "z80_player.hpp"

namespace {

namespace fs = std::filesystem;

// A tick meets the goal when its cycles are at most GOAL_FACTOR times its floor plus
// GOAL_ALLOWANCE. For example, a floor of 10000 cycles gives a goal of 12400.
constexpr double GOAL_FACTOR = 1.2;
constexpr double GOAL_ALLOWANCE = 400;

// Reads the whole file. A file that cannot be opened yields an empty vector, because both
// iterators then compare equal at once.
std::vector<std::uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Tick {
    std::uint64_t cycles = 0;
    std::uint64_t floor = 0;
    bool goesRound = false;  // the tick that went round to the loop marks
};

// busyWrites is filled only by playAssembly. checkCycles is filled only by a successful assembly
// start. When error is set, ticks holds what was played before the stop.
struct Play {
    std::vector<Tick> ticks;
    std::uint64_t busyWrites = 0;
    std::uint64_t checkCycles = 0;
    std::string error;
};

struct Figures {
    std::uint64_t max = 0, p99 = 0;
    double mean = 0, floorMean = 0, overheadMean = 0;
    std::uint64_t floorMax = 0;
    std::size_t overGoal = 0;
    // Only the first tick with the largest margin is kept, because a later tick must be strictly
    // larger to replace it.
    std::optional<Tick> worst;        // the tick furthest above 1.2 x floor
    std::optional<Tick> worstPlaying;  // the same among the ticks that do not go round
};

// Cycles above 1.2 x floor. For example, 13000 cycles on a floor of 10000 gives a margin of 1000,
// which is past the 400 allowance, so figuresOf counts that tick as over goal.
double marginOf(const Tick& t) {
    return static_cast<double>(t.cycles) - GOAL_FACTOR * static_cast<double>(t.floor);
}

// "cycles / floor (ratio)", the ratio left out when the floor is 0.
std::string tickText(const std::optional<Tick>& t) {
    if (!t) return "-";
    char text[64];
    if (t->floor == 0) {
        std::snprintf(text, sizeof text, "%llu / 0", static_cast<unsigned long long>(t->cycles));
    } else {
        std::snprintf(text, sizeof text, "%llu / %llu (%.2f)", static_cast<unsigned long long>(t->cycles),
                      static_cast<unsigned long long>(t->floor),
                      static_cast<double>(t->cycles) / static_cast<double>(t->floor));
    }
    return std::string(text) + (t->goesRound ? " going round" : "");
}

// One pass gathers sums, floorMax, the goal count and both worst ticks. Sorting afterwards gives
// the maximum and the percentile. A play with no ticks returns all zeros and empty worst ticks.
Figures figuresOf(const Play& play) {
    Figures f;
    std::vector<std::uint64_t> cycles;
    double sum = 0, floorSum = 0, overheadSum = 0;
    for (const Tick& t : play.ticks) {
        cycles.push_back(t.cycles);
        sum += static_cast<double>(t.cycles);
        floorSum += static_cast<double>(t.floor);
        overheadSum += static_cast<double>(t.cycles) - static_cast<double>(t.floor);
        f.floorMax = std::max(f.floorMax, t.floor);
        const double margin = marginOf(t);
        if (margin > GOAL_ALLOWANCE) ++f.overGoal;
        if (!f.worst || margin > marginOf(*f.worst)) f.worst = t;
        if (!t.goesRound && (!f.worstPlaying || margin > marginOf(*f.worstPlaying))) f.worstPlaying = t;
    }
    if (cycles.empty()) return f;
    std::sort(cycles.begin(), cycles.end());
    const auto n = static_cast<double>(cycles.size());
    f.max = cycles.back();
    // Rounds 0.99 x (n - 1) to the nearest index. With 101 ticks, 99 + 0.5 truncates to index 99.
    // With one tick, the index is 0.
    f.p99 = cycles[static_cast<std::size_t>(0.99 * (n - 1) + 0.5)];
    f.mean = sum / n;
    f.floorMean = floorSum / n;
    f.overheadMean = overheadSum / n;
    return f;
}

// The portable run never clears the machine's write log, so the floor of one tick is taken from
// the writes logged after `from`.
std::uint64_t floorOf(const std::vector<z80machine::ChipWriteEvent>& writes, std::size_t from, std::uint64_t busy) {
    return kyrz80run::floorCycles(std::span(writes).subspan(from), busy);
}

// checkCycles spans both check() and start(). busy is read once, after start, and applied to every
// tick.
Play playAssembly(const kyrz80run::PlayerBuild& build, const z80machine::MachineConfig& config,
                  const std::vector<std::uint8_t>& module) {
    Play play;
    kyrz80run::AsmPlayer player(build, config, module);
    const std::uint64_t before = player.machine().cycle();
    // Short-circuit evaluation means start() runs only if check() succeeded.
    if (player.check() != kyrz80run::STATUS_OK || player.start() != kyrz80run::STATUS_OK) {
        play.error = "refused";
        return play;
    }
    play.checkCycles = player.machine().cycle() - before;
    const std::uint64_t busy = player.machine().busyCycles();
    // The tick that first makes loops() nonzero is still recorded, marked as going round, and then
    // the loop ends. So it is always the last tick when no error occurs.
    while (!player.ended() && player.loops() == 0) {
        const kyrz80run::TickRun run = player.tick();
        if (!run.returned) {
            play.error = "a tick did not return";
            break;
        }
        play.ticks.push_back({run.cycles, kyrz80run::floorCycles(run.writes, busy), player.loops() != 0});
    }
    // Sums the writes made while busy on both chips, indices 0 and 1. These are counts reported by
    // the machine.
    play.busyWrites = player.machine().counts(0).writesWhileBusy + player.machine().counts(1).writesWhileBusy;
    return play;
}

// Plays exactly `ticks` ticks, the count the assembly player ran, so both players cover the same
// frames. codeBytes and stateBytes are written only once the player has started, so the caller
// keeps the last started song's sizes.
Play playPortable(const std::vector<std::uint8_t>& module, std::size_t ticks, std::size_t& codeBytes,
                  std::size_t& stateBytes) {
    Play play;
    z80machine::Z80Player player(kyrz80run::machineFor(false), z80machine::playerImagePath("kyrplay_ports_poll"));
    if (!player.error().empty() || !player.loadModule(module) || player.start() != 0) {
        play.error = player.error().empty() ? "refused" : player.error();
        return play;
    }
    codeBytes = player.codeBytes();
    stateBytes = player.stateSize();
    z80machine::Z80Machine& machine = player.machine();
    const std::uint64_t busy = machine.busyCycles();
    // Integer division gives the frame that is in progress when start returns. The +1 makes the
    // first tick begin at the next frame boundary.
    const std::uint64_t firstFrame = machine.cycle() * z80machine::FRAMES_PER_SECOND / machine.config().cpuHz + 1;
    for (std::size_t t = 0; t < ticks; ++t) {
        // Idling to each frame's start makes every tick begin on its own frame, as an
        // interrupt-driven player would. A tick longer than a frame simply delays the next one.
        machine.idleUntil(machine.frameStart(firstFrame + t));
        const std::size_t before = machine.writes().size();
        const z80machine::CallResult result = player.tick();
        if (!result.returned) {
            play.error = "a tick did not return";
            break;
        }
        // goesRound is always false here, because this loop stops by count rather than at the loop
        // mark.
        play.ticks.push_back({result.cycles, floorOf(machine.writes(), before, busy), false});
    }
    return play;
}

// Rounds to a whole number with no decimals.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path corpus = argc > 1 ? fs::path(argv[1]) : fs::path(KYR_CORPUS_DIR);
    const kyrz80run::PlayerBuild polling = kyrz80run::loadPlayerBuild("ports_poll");
    const kyrz80run::PlayerBuild counted = kyrz80run::loadPlayerBuild("memory_counted");
    // Reports the polling build's error if that build failed, and otherwise the counted build's
    // error.
    if (!polling.ok() || !counted.ok()) {
        std::fprintf(stderr, "kyrz80bench: %s\n", (polling.ok() ? counted : polling).error.c_str());
        return 1;
    }
    std::vector<fs::path> songs;
    std::error_code error;
    // Directory errors go into `error` instead of throwing. A missing or unreadable corpus
    // therefore reaches the empty check below.
    for (const auto& entry : fs::directory_iterator(corpus, error)) {
        if (entry.path().extension() == ".gym") songs.push_back(entry.path());
    }
    std::sort(songs.begin(), songs.end());
    if (songs.empty()) {
        std::fprintf(stderr, "kyrz80bench: no GYM files in %s\n", corpus.string().c_str());
        return 1;
    }
    std::printf("4 MHz CPU, 4 MHz chips, status polling. Cycles per tick: max / 99th percentile / mean; overhead: "
                "mean cycles above the floor; goal mean: the mean of 1.2 x floor + 400 (the player's "
                "own work is at least its overhead; above the goal mean, no moving of that work between ticks or into "
                "busy time brings every tick under the goal); over goal: ticks above "
                "1.2 x floor + 400.\n\n");
    std::printf("| song | ticks | floor max / mean | assembly max / p99 / mean | assembly overhead | goal mean | assembly over goal "
                "| assembly worst tick: cycles / floor (ratio) | worst tick not going round | C max / p99 / mean | C overhead | C over goal |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::size_t cCode = 0, cState = 0;
    // The arcade runs are kept and printed after the first table so that its rows stay contiguous.
    // checkCycles comes from the 4 MHz polling run, as the second table's heading says.
    struct Later {
        std::string song;
        Play arcade;
        std::uint64_t checkCycles = 0;
    };
    std::vector<Later> later;
    for (const fs::path& gym : songs) {
        const auto compiled = kyrpak::compileModule(kyrconv::convertGym(readBytes(gym)).stream);
        const std::string name = gym.stem().string();
        // A song that does not compile, or whose module is larger than the test machine holds,
        // gets a one-cell row. It also gets no arcade row.
        if (!compiled.ok() || compiled.module.size() > z80machine::MAX_MODULE_SIZE) {
            std::printf("| %s | no module that fits the test machine |\n", name.c_str());
            continue;
        }
        const Play assembly = playAssembly(polling, kyrz80run::machineFor(false), compiled.module);
        // The C player's tick count follows the assembly run. If the assembly player refused the
        // module, that count is 0 and the C row shows only zeros.
        const Play portable = playPortable(compiled.module, assembly.ticks.size(), cCode, cState);
        const Figures a = figuresOf(assembly);
        const Figures c = figuresOf(portable);
        // Player errors, if any, are appended after the row's last cell.
        std::printf("| %s | %zu | %llu / %s | %llu / %llu / %s | %s | %s | %zu | %s | %s | %llu / %llu / %s | %s | %zu |%s%s\n",
                    name.c_str(), assembly.ticks.size(), static_cast<unsigned long long>(a.floorMax),
                    number(a.floorMean).c_str(), static_cast<unsigned long long>(a.max),
                    static_cast<unsigned long long>(a.p99), number(a.mean).c_str(), number(a.overheadMean).c_str(),
                    number(GOAL_FACTOR * a.floorMean + GOAL_ALLOWANCE).c_str(), a.overGoal, tickText(a.worst).c_str(), tickText(a.worstPlaying).c_str(),
                    static_cast<unsigned long long>(c.max), static_cast<unsigned long long>(c.p99),
                    number(c.mean).c_str(), number(c.overheadMean).c_str(), c.overGoal,
                    assembly.error.empty() ? "" : (" assembly: " + assembly.error).c_str(),
                    portable.error.empty() ? "" : (" C: " + portable.error).c_str());
        // Plays the counted build on a second machine configuration, which the second table
        // describes as 3 MHz CPU and 1.5 MHz write-only chips.
        later.push_back({name, playAssembly(counted, kyrz80run::machineFor(true, 3'000'000, 1'500'000, false), compiled.module),
                         assembly.checkCycles});
    }
    std::printf("\n| player | code bytes | state bytes |\n|---|---|---|\n");
    std::printf("| assembly (z80/asm/kyrplay.s, check included) | %zu | %zu |\n", polling.codeBytes, polling.stateBytes);
    // cCode and cState hold the sizes reported by the last song the C player started. They stay 0
    // if no song started.
    std::printf("| C (z80/c/kyrplay.c, SDCC 4.2, check included) | %zu | %zu |\n", cCode, cState);

    std::printf("\nThe assembly player at 3 MHz CPU, 1.5 MHz write-only chips at 0xE000..0xE003, counted delays "
                "(floor: the busier chip's writes x 384 cycles); its load-time check at 4 MHz.\n\n");
    std::printf("| song | max | mean | floor max / mean | mean / floor mean | writes while busy | check (cycles) |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Later& l : later) {
        const Figures f = figuresOf(l.arcade);
        std::printf("| %s | %llu | %s | %llu / %s | %.2f | %llu | %.1f M |\n", l.song.c_str(),
                    static_cast<unsigned long long>(f.max), number(f.mean).c_str(),
                    static_cast<unsigned long long>(f.floorMax), number(f.floorMean).c_str(),
                    f.floorMean > 0 ? f.mean / f.floorMean : 0.0, static_cast<unsigned long long>(l.arcade.busyWrites),
                    static_cast<double>(l.checkCycles) / 1e6);
    }
    return 0;
}
