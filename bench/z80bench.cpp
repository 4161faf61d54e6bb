// What the target player costs on the Z80, per corpus song: the module as
// `kyr build` makes it, played on the Z80 test machine over the song and one
// more loop, one tick per frame.
//
//   cycles per tick   maximum, 99th percentile and mean of the player's tick
//   chips' bound      per tick the larger of the two chips' busy time: 192
//                     chip clocks per data write, in CPU cycles; its maximum
//                     and mean, and the player's cycles over it
//   check             the load-time check of the module, in CPU cycles
//   lost frames       frames whose interrupt comes while a tick still runs:
//                     a tick of c cycles loses c / (cycles per frame) of them
//
// and the code bytes (SDCC's, kyrplay.c alone) and state bytes of each build.
// Each song twice: as `kyr build` compiles the GYM (its loop from the start),
// and with a loop point a third into the song ("loop at 1/3"), whose tick
// going round starts the loop's first frame in the middle of the song.
// Usage: z80bench [CORPUS_DIR]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "kyrconv/convert.hpp"
#include "kyrformats/stream_tag.hpp"
#include "kyrpak/module_compiler.hpp"
#include "kyrplayer/module_file.hpp"
#include "kyrplayer/replay.hpp"
#include "z80_player.hpp"

namespace {

namespace fs = std::filesystem;

struct Variant {
    const char* name;
    const char* description;
    z80machine::MachineConfig config;
};

std::vector<Variant> variants() {
    Variant ports{"kyrplay_ports_poll", "I/O ports, status polled; 4 MHz CPU, 4 MHz chips", {}};
    Variant memory{"kyrplay_memory_cycles", "memory-mapped, write-only, counted waits; 3 MHz CPU, 1.5 MHz chips", {}};
    memory.config.cpuHz = 3'000'000;
    memory.config.chipHz = 1'500'000;
    memory.config.bus = z80machine::ChipBus::memory;
    memory.config.chips = {{{0xE000, 0xE001}, {0xE002, 0xE003}}};
    memory.config.statusReadable = false;
    return {ports, memory};
}

// Ticks of the song and of one more loop, as the reference player counts them.
std::pair<std::size_t, std::size_t> songAndLoopTicks(const std::vector<std::uint8_t>& module) {
    const kyrplayer::ModuleFile file = kyrplayer::readModule(module);
    std::size_t song = 0;
    std::size_t loop = 0;
    for (int c = 0; c < 6; ++c) {
        const auto replay = kyrplayer::replayChannel(file.channelCode(c), c);
        std::size_t loopStart = replay.frames.size();
        for (std::size_t f = 0; f < replay.frames.size(); ++f) {
            if (replay.frames[f].loopMarks > 0) loopStart = f;
        }
        song = std::max(song, replay.frames.size());
        loop = std::max(loop, replay.frames.size() - loopStart);
    }
    return {song, loop};
}

// The _CODE size in an SDCC object file ("A _CODE size 1F4A flags ...").
long codeBytes(const fs::path& rel) {
    std::ifstream in(rel);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("A _CODE size ", 0) == 0) return std::stol(line.substr(13), nullptr, 16);
    }
    return -1;
}

struct Figures {
    std::uint64_t max = 0;
    std::uint64_t p99 = 0;
    double mean = 0;
};

Figures figures(std::vector<std::uint64_t> values) {
    Figures f;
    if (values.empty()) return f;
    double sum = 0;
    for (const auto v : values) sum += static_cast<double>(v);
    f.mean = sum / static_cast<double>(values.size());
    std::sort(values.begin(), values.end());
    f.max = values.back();
    f.p99 = values[std::min(values.size() - 1, values.size() * 99 / 100)];
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path corpus = argc > 1 ? fs::path(argv[1]) : fs::path(KYR_CORPUS_DIR);
    std::vector<fs::path> songs;
    if (fs::is_directory(corpus)) {
        for (const auto& entry : fs::directory_iterator(corpus)) {
            if (entry.path().extension() == ".gym") songs.push_back(entry.path());
        }
    }
    std::sort(songs.begin(), songs.end());
    if (songs.empty()) {
        std::cerr << "z80bench: no .gym files in " << corpus << "\n";
        return 1;
    }
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> modules;
    for (const auto& song : songs) {
        std::ifstream in(song, std::ios::binary);
        const std::vector<std::uint8_t> gym((std::istreambuf_iterator<char>(in)), {});
        const std::vector<std::uint8_t> stream = kyrconv::convertGym(gym).stream;
        kyrformats::TagRequest third;
        third.loopFrame = kyrformats::tagStream(stream, {}).frameCount / 3;
        const std::pair<std::string, std::vector<std::uint8_t>> versions[] = {
            {song.filename().string(), stream},
            {song.filename().string() + " (loop at 1/3)", kyrformats::tagStream(stream, third).stream},
        };
        for (const auto& [name, input] : versions) {
            auto compiled = kyrpak::compileModule(input);
            if (!compiled.ok()) {
                std::cerr << "z80bench: " << name << " does not compile\n";
                return 1;
            }
            modules.emplace_back(name, std::move(compiled.module));
        }
    }

    for (const Variant& variant : variants()) {
        const fs::path image = z80machine::playerImagePath(variant.name);
        z80machine::Z80Player probe(variant.config, image);
        if (!probe.error().empty()) {
            std::cerr << "z80bench: " << probe.error() << "\n";
            return 1;
        }
        std::cout << "\n" << variant.description << ": code " << codeBytes(image.parent_path() / "kyrplay.rel")
                  << " bytes, state " << probe.stateSize() << " bytes\n\n";
        std::cout << "| song | ticks | cycles/tick max | p99 | mean | chips' bound max | mean | max / bound max | mean / "
                     "bound mean | check (cycles) | lost frames |\n";
        std::cout << "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
        for (const auto& [name, module] : modules) {
            z80machine::Z80Player player(variant.config, image);
            if (!player.loadModule(module)) {
                std::cout << "| " << name << " | module too large for the machine's layout |\n";
                continue;
            }
            z80machine::Z80Machine& machine = player.machine();
            const std::uint64_t checkStart = machine.cycle();
            if (player.check() != 0 || player.start() != 0) {
                std::cout << "| " << name << " | refused |\n";
                continue;
            }
            const std::uint64_t checkCycles = machine.cycle() - checkStart;
            const auto [song, loop] = songAndLoopTicks(module);
            const std::uint64_t firstFrame = machine.cycle() * z80machine::FRAMES_PER_SECOND / variant.config.cpuHz + 1;
            std::vector<std::uint64_t> cycles;
            std::vector<std::uint64_t> bounds;
            for (std::size_t t = 0; t < song + loop; ++t) {
                machine.idleUntil(machine.frameStart(firstFrame + t));
                machine.clearWrites();
                const auto result = player.tick();
                if (!result.returned) {
                    std::cerr << "z80bench: " << name << ": tick " << t << " did not return\n";
                    return 1;
                }
                std::uint64_t perChip[2] = {0, 0};
                for (const auto& w : machine.writes()) ++perChip[w.chip];
                cycles.push_back(result.cycles);
                bounds.push_back(std::max(perChip[0], perChip[1]) * machine.busyCycles());
            }
            const Figures c = figures(cycles);
            const Figures b = figures(bounds);
            const std::uint64_t frameCycles = variant.config.cpuHz / z80machine::FRAMES_PER_SECOND;
            std::uint64_t lostFrames = 0;
            for (const auto tick : cycles) lostFrames += tick / frameCycles;
            char row[320];
            std::snprintf(row, sizeof row, "| %s | %zu | %llu | %llu | %.0f | %llu | %.0f | %.2f | %.2f | %llu | %llu |\n",
                          name.c_str(), cycles.size(), static_cast<unsigned long long>(c.max),
                          static_cast<unsigned long long>(c.p99), c.mean, static_cast<unsigned long long>(b.max), b.mean,
                          b.max ? static_cast<double>(c.max) / static_cast<double>(b.max) : 0.0,
                          b.mean > 0 ? c.mean / b.mean : 0.0, static_cast<unsigned long long>(checkCycles),
                          static_cast<unsigned long long>(lostFrames));
            std::cout << row << std::flush;
        }
    }
    return 0;
}
