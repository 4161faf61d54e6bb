// Cycles per tick of the Z80 players on the Z80 test machine, per corpus
// song, against the chips' floor (the larger of the two chips' data writes
// times 192 chip clocks, in CPU cycles): the hand-written assembly player at
// 4 MHz / 4 MHz with status polling and on the arcade wiring (3 MHz CPU,
// 1.5 MHz write-only chips, counted delays), and its load-time check.
//
//   kyrz80bench [CORPUS_DIR]
//
// Each song is its module as kyrpak compiles the GYM (no loop point), played
// from its start up to the tick that goes round to its loop mark.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "asm_run.hpp"
#include "kyrconv/convert.hpp"
#include "kyrpak/module_compiler.hpp"

namespace {

namespace fs = std::filesystem;
using kyrz80run::AsmPlayer;

constexpr double GOAL_FACTOR = 1.2;
constexpr std::uint64_t GOAL_ALLOWANCE = 400;

std::vector<std::uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct TickFigures {
    std::uint64_t cycles = 0;
    std::uint64_t floor = 0;
    std::size_t writes[2] = {0, 0};
};

struct SongFigures {
    std::vector<TickFigures> ticks;
    std::uint64_t busyWrites = 0;
    std::uint64_t checkCycles = 0;
    bool failed = false;
};

SongFigures play(const kyrz80run::PlayerBuild& build, const z80machine::MachineConfig& config,
                 const std::vector<std::uint8_t>& module) {
    SongFigures figures;
    AsmPlayer player(build, config, module);
    const std::uint64_t before = player.machine().cycle();
    if (player.check() != kyrz80run::STATUS_OK || player.start() != kyrz80run::STATUS_OK) {
        figures.failed = true;
        return figures;
    }
    figures.checkCycles = player.machine().cycle() - before;
    const std::uint64_t busy = player.machine().busyCycles();
    while (!player.ended() && player.loops() == 0) {
        const kyrz80run::TickRun run = player.tick();
        if (!run.returned) {
            figures.failed = true;
            break;
        }
        TickFigures tick;
        tick.cycles = run.cycles;
        tick.floor = kyrz80run::floorCycles(run.writes, busy);
        for (const auto& w : run.writes) ++tick.writes[w.chip & 1];
        figures.ticks.push_back(tick);
    }
    figures.busyWrites = player.machine().counts(0).writesWhileBusy + player.machine().counts(1).writesWhileBusy;
    return figures;
}

std::uint64_t percentile(std::vector<std::uint64_t> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

double mean(const std::vector<std::uint64_t>& values) {
    double sum = 0;
    for (const auto v : values) sum += static_cast<double>(v);
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

bool overGoal(const TickFigures& t) {
    return static_cast<double>(t.cycles) > GOAL_FACTOR * static_cast<double>(t.floor) + GOAL_ALLOWANCE;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path corpus = argc > 1 ? fs::path(argv[1]) : fs::path(KYR_CORPUS_DIR);
    const kyrz80run::PlayerBuild polling = kyrz80run::loadPlayerBuild("ports_poll");
    const kyrz80run::PlayerBuild counted = kyrz80run::loadPlayerBuild("memory_counted");
    if (!polling.ok() || !counted.ok()) {
        std::fprintf(stderr, "kyrz80bench: %s\n", (polling.ok() ? counted : polling).error.c_str());
        return 1;
    }
    std::vector<fs::path> songs;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(corpus, error)) {
        if (entry.path().extension() == ".gym") songs.push_back(entry.path());
    }
    std::sort(songs.begin(), songs.end());
    if (songs.empty()) {
        std::fprintf(stderr, "kyrz80bench: no GYM files in %s\n", corpus.string().c_str());
        return 1;
    }
    std::printf("assembly player: %zu code bytes, %zu state bytes\n\n", polling.codeBytes, polling.stateBytes);
    std::printf("4 MHz CPU, 4 MHz chips, status polling (cycles per tick; floor: the busier chip's writes x 192)\n");
    std::printf("| song | ticks | max | p99 | mean | floor max | floor mean | mean / floor mean | overhead max | "
                "overhead mean | worst tick: cycles / floor (writes chip 0 + 1) | ticks over 1.2 x floor + 400 | "
                "check |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    struct Arcade {
        std::string song;
        SongFigures figures;
    };
    std::vector<Arcade> arcade;
    for (const fs::path& gym : songs) {
        const auto stream = kyrconv::convertGym(readBytes(gym)).stream;
        const auto compiled = kyrpak::compileModule(stream);
        const std::string name = gym.stem().string();
        if (!compiled.ok() || compiled.module.size() > kyrz80run::MAX_MODULE_BYTES) {
            std::printf("| %s | no module that fits the test machine |\n", name.c_str());
            continue;
        }
        const SongFigures figures = play(polling, kyrz80run::machineFor(false), compiled.module);
        std::vector<std::uint64_t> cycles, floors, overheads;
        const TickFigures* worst = nullptr;
        std::size_t over = 0;
        for (const TickFigures& t : figures.ticks) {
            cycles.push_back(t.cycles);
            floors.push_back(t.floor);
            overheads.push_back(t.cycles > t.floor ? t.cycles - t.floor : 0);
            if (overGoal(t)) ++over;
            const auto margin = [](const TickFigures& x) {
                return static_cast<double>(x.cycles) - GOAL_FACTOR * static_cast<double>(x.floor);
            };
            if (!worst || margin(t) > margin(*worst)) worst = &t;
        }
        std::printf("| %s%s | %zu | %llu | %llu | %.0f | %llu | %.0f | %.2f | %llu | %.0f | %llu / %llu (%zu + %zu) | %zu | "
                    "%.1f M |\n",
                    name.c_str(), figures.failed ? " (failed)" : "", figures.ticks.size(),
                    static_cast<unsigned long long>(percentile(cycles, 1.0)),
                    static_cast<unsigned long long>(percentile(cycles, 0.99)), mean(cycles),
                    static_cast<unsigned long long>(percentile(floors, 1.0)), mean(floors),
                    mean(floors) > 0 ? mean(cycles) / mean(floors) : 0.0,
                    static_cast<unsigned long long>(percentile(overheads, 1.0)), mean(overheads),
                    static_cast<unsigned long long>(worst ? worst->cycles : 0),
                    static_cast<unsigned long long>(worst ? worst->floor : 0), worst ? worst->writes[0] : 0,
                    worst ? worst->writes[1] : 0, over, static_cast<double>(figures.checkCycles) / 1e6);
        arcade.push_back({name, play(counted, kyrz80run::machineFor(true, 3'000'000, 1'500'000, false), compiled.module)});
    }
    std::printf("\n3 MHz CPU, 1.5 MHz write-only chips at 0xE000..0xE003, counted delays (floor: writes x 384)\n");
    std::printf("| song | max | mean | floor max | floor mean | mean / floor mean | writes while busy |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Arcade& a : arcade) {
        std::vector<std::uint64_t> cycles, floors;
        for (const TickFigures& t : a.figures.ticks) {
            cycles.push_back(t.cycles);
            floors.push_back(t.floor);
        }
        std::printf("| %s%s | %llu | %.0f | %llu | %.0f | %.2f | %llu |\n", a.song.c_str(),
                    a.figures.failed ? " (failed)" : "", static_cast<unsigned long long>(percentile(cycles, 1.0)),
                    mean(cycles), static_cast<unsigned long long>(percentile(floors, 1.0)), mean(floors),
                    mean(floors) > 0 ? mean(cycles) / mean(floors) : 0.0,
                    static_cast<unsigned long long>(a.figures.busyWrites));
    }
    return 0;
}
