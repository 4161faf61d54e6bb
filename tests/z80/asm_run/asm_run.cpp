/*
 * Loads an assembled player (Intel hex plus the sdldz80 map) from the build directory and runs it
 * on a Z80 test machine that can read only the code, the player's state area, the stack and the
 * module, and can write only the state and the stack. AsmPlayer loads the image and the module
 * once, then calls the player's entries with HL and DE set and IX and IY holding sentinels. A
 * caller runs check and start, then tick once per frame. The frame counter shared by tick and stop
 * moves each call to the next frame's start, and each call returns only the chip writes made
 * during it.
 */
#include "asm_run.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>


namespace kyrz80run {

namespace {

using z80machine::AddressRange;
using z80machine::ChipWriteEvent;

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The size of `area` from an sdldz80 map: "_CODE   00000100   00000476 =   1142. bytes (REL,CON)".
std::size_t areaBytes(const std::string& map, const std::string& area) {
    std::istringstream lines(map);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(area + " ", 0) != 0) continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        return static_cast<std::size_t>(std::stoul(line.substr(equals + 1)));
    }
    return 0;
}

// The start of `area` from the same line: its first number, in hex.
std::uint16_t areaStart(const std::string& map, const std::string& area) {
    std::istringstream lines(map);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(area + " ", 0) != 0 || line.find('=') == std::string::npos) continue;
        std::istringstream fields(line.substr(area.size()));
        std::string start;
        fields >> start;
        return static_cast<std::uint16_t>(std::stoul(start, nullptr, 16));
    }
    return 0;
}

constexpr std::uint16_t CHIP_BASE_MEMORY = 0xE000;
constexpr std::uint16_t CHIP_BASE_PORTS = 0x40;

}  // namespace

PlayerBuild loadPlayerBuild(const std::string& name) {
    PlayerBuild build;
    const std::filesystem::path dir = std::filesystem::path(KYRZ80_BUILD_DIR) / name;
    const std::string hex = readText(dir / "kyrplay.ihx");
    // An empty text means the hex file is missing or empty; the build is returned with no image.
    if (hex.empty()) {
        build.error = "no player build in " + dir.string();
        return build;
    }
    build.image = z80machine::readIntelHex(hex);
    // The map is still read after an image error, but that error is kept, because the check at 645
    // runs only while the build is ok.
    if (!build.image.ok()) build.error = build.image.error;
    const std::string map = readText(dir / "kyrplay.map");
    build.codeBytes = areaBytes(map, "_CODE");
    build.stateBytes = areaBytes(map, "_KYRSTATE");
    build.stateAddress = areaStart(map, "_KYRSTATE");
    if (build.ok() && (build.codeBytes == 0 || build.stateBytes == 0)) build.error = "no area sizes in the map";
    return build;
}

z80machine::MachineConfig machineFor(bool memoryMapped, std::uint32_t cpuHz, std::uint32_t chipHz, bool statusReadable) {
    z80machine::MachineConfig config;
    config.cpuHz = cpuHz;
    config.chipHz = chipHz;
    config.statusReadable = statusReadable;
    const std::uint16_t base = memoryMapped ? CHIP_BASE_MEMORY : CHIP_BASE_PORTS;
    config.bus = memoryMapped ? z80machine::ChipBus::memory : z80machine::ChipBus::ports;
    for (std::uint16_t c = 0; c < z80machine::CHIP_COUNT; ++c) {
        config.chips[c] = {static_cast<std::uint16_t>(base + 2 * c), static_cast<std::uint16_t>(base + 2 * c + 1)};
    }
    return config;
}

// The configuration is built inside the initializer because machine_ is constructed from it. The
// module's readable range is added only when the module has bytes, since a size of 0 would make
// the range end at MODULE_ADDRESS - 1. Code and module are readable but not writable.
AsmPlayer::AsmPlayer(const PlayerBuild& build, z80machine::MachineConfig config, std::span<const std::uint8_t> module)
    : machine_([&] {
          const auto size = static_cast<std::uint16_t>(std::min(module.size(), MAX_MODULE_BYTES));
          const AddressRange code = build.image.extent();
          const AddressRange state{build.stateAddress,
                                   static_cast<std::uint16_t>(build.stateAddress + build.stateBytes - 1)};
          const AddressRange stack{STACK_BOTTOM, 0xFFFF};
          config.readable = {code, state, stack};
          if (size > 0) config.readable.push_back({MODULE_ADDRESS, static_cast<std::uint16_t>(MODULE_ADDRESS + size - 1)});
          config.writable = {state, stack};
          return config;
      }()) {
    machine_.load(build.image);
    // The module is clipped to MAX_MODULE_BYTES, just as in the configuration above, so check and
    // start are given the same size that was loaded.
    moduleSize = static_cast<std::uint16_t>(std::min(module.size(), MAX_MODULE_BYTES));
    machine_.load(MODULE_ADDRESS, module.first(moduleSize));
}

z80machine::CallResult AsmPlayer::call(Entry entry, std::uint16_t hl, std::uint16_t de, std::uint64_t maxCycles) {
    z80machine::Registers registers;
    registers.hl = hl;
    registers.de = de;
    // These are sentinels: tick reports a failure when the entry returns without them.
    registers.ix = 0x1234;  // kept by every entry
    registers.iy = 0x5678;
    return machine_.call(static_cast<std::uint16_t>(CODE_ADDRESS + static_cast<std::uint16_t>(entry)), registers,
                         maxCycles);
}

int AsmPlayer::check() {
    // The status is in A, the high byte of AF, or -1 when the call did not return within its cycle
    // limit.
    const auto result = call(Entry::check, MODULE_ADDRESS, moduleSize, 4'000'000'000);
    return result.returned ? result.registers.af >> 8 : -1;
}

int AsmPlayer::start() { return startAt(MODULE_ADDRESS, moduleSize); }

int AsmPlayer::startAt(std::uint16_t address, std::uint16_t size) {
    // The call uses the default cycle limit from call, which is smaller than the explicit one
    // check passes.
    const auto result = call(Entry::start, address, size);
    return result.returned ? result.registers.af >> 8 : -1;
}

TickRun AsmPlayer::tick() {
    // The machine idles until the start of frame frame_, and the counter then moves on, so the
    // next tick or stop begins at the following frame's start.
    machine_.idleUntil(machine_.frameStart(frame_++));
    // The machine's write log keeps growing over the whole run; this index marks where this call's
    // writes begin.
    const std::size_t before = machine_.writes().size();
    const auto result = call(Entry::tick);
    TickRun run;
    run.returned = result.returned && result.registers.ix == 0x1234 && result.registers.iy == 0x5678;
    run.cycles = result.cycles;
    run.writes.assign(machine_.writes().begin() + static_cast<std::ptrdiff_t>(before), machine_.writes().end());
    return run;
}

TickRun AsmPlayer::stop() {
    machine_.idleUntil(machine_.frameStart(frame_++));
    const std::size_t before = machine_.writes().size();
    const auto result = call(Entry::stop);
    TickRun run;
    run.returned = result.returned;
    run.cycles = result.cycles;
    run.writes.assign(machine_.writes().begin() + static_cast<std::ptrdiff_t>(before), machine_.writes().end());
    return run;
}

// The entry's return flag is not looked at; a nonzero A means the song has ended.
bool AsmPlayer::ended() { return (call(Entry::ended).registers.af >> 8) != 0; }

unsigned AsmPlayer::loops() { return call(Entry::loops).registers.de; }

std::vector<kyr::ChipWrite> TickRun::chipWrites() const {
    std::vector<kyr::ChipWrite> out;
    for (const ChipWriteEvent& w : writes) out.push_back({w.chip, w.reg, w.value});
    return out;
}

// Gives a lower bound on the cycles for these writes: the number of writes to the busier chip,
// times busyCycles. For example, 5 writes to chip 0 and 3 to chip 1 with busyCycles 100 give 500.
std::uint64_t floorCycles(std::span<const ChipWriteEvent> writes, std::uint64_t busyCycles) {
    std::array<std::uint64_t, 2> perChip{};
    for (const ChipWriteEvent& w : writes) ++perChip[w.chip & 1];
    return std::max(perChip[0], perChip[1]) * busyCycles;
}

}  // namespace kyrz80run
