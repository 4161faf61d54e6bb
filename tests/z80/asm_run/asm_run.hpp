// The hand-written Z80 player (z80/asm/kyrplay.s) on the Z80 test machine:
// its builds, a module placed behind it, calls through its jump table, and
// the chips' floor of a tick.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kyr/stream_format.hpp"
#include "z80_machine.hpp"

namespace kyrz80run {

// The memory map of the test builds (z80/asm/CMakeLists.txt).
inline constexpr std::uint16_t CODE_ADDRESS = KYRZ80_CODE_ADDRESS;
inline constexpr std::uint16_t STATE_ADDRESS = KYRZ80_STATE_ADDRESS;
inline constexpr std::uint16_t MODULE_ADDRESS = 0x1000;
inline constexpr std::uint16_t STACK_BOTTOM = 0xFF00;  // the stack grows down from 0xFFFF
inline constexpr std::size_t MAX_MODULE_BYTES = 0xE000 - MODULE_ADDRESS;  // below the memory-mapped chips

// The jump table at the start of the code.
enum class Entry : std::uint16_t { start = 0, tick = 3, stop = 6, ended = 9, loops = 12, check = 15 };

// Status codes of start and check: the portable player's (kyrplay.h).
inline constexpr int STATUS_OK = 0;
inline constexpr int STATUS_SHORT = 1;
inline constexpr int STATUS_SIGNATURE = 2;
inline constexpr int STATUS_HEADER_STRINGS = 3;
inline constexpr int STATUS_OFFSET = 4;
inline constexpr int STATUS_OP_CUT_OFF = 5;
inline constexpr int STATUS_NO_END_MARK = 6;
inline constexpr int STATUS_TARGET_OUT_OF_RANGE = 7;
inline constexpr int STATUS_TARGET_INSIDE_OP = 8;
inline constexpr int STATUS_NESTING = 9;
inline constexpr int STATUS_EMPTY_REPEAT = 10;
inline constexpr int STATUS_STATE_PAGE = 11;  // the state crosses a 256-byte page (kyrz80.h)

struct PlayerBuild {
    z80machine::MemoryImage image;
    std::size_t codeBytes = 0;   // area _CODE, from the linker's map
    std::size_t stateBytes = 0;  // area _KYRSTATE
    std::uint16_t stateAddress = 0;
    std::string error;

    bool ok() const { return error.empty(); }
};

// One of the builds of z80/asm/CMakeLists.txt, by name ("ports_poll").
PlayerBuild loadPlayerBuild(const std::string& name);

// The machine as a build's settings wire it: chips on ports 0x40..0x43 or in
// memory at 0xE000..0xE003, and the clocks.
z80machine::MachineConfig machineFor(bool memoryMapped, std::uint32_t cpuHz = z80machine::DEFAULT_CLOCK_HZ,
                                     std::uint32_t chipHz = z80machine::DEFAULT_CLOCK_HZ, bool statusReadable = true);

struct TickRun {
    bool returned = false;  // and IX and IY kept
    std::uint64_t cycles = 0;
    std::vector<z80machine::ChipWriteEvent> writes;

    std::vector<kyr::ChipWrite> chipWrites() const;
};

class AsmPlayer {
public:
    // Loads the player and `module`; every read outside the code, the state,
    // the stack and the module's bytes is a trap.
    AsmPlayer(const PlayerBuild& build, z80machine::MachineConfig config, std::span<const std::uint8_t> module);

    z80machine::Z80Machine& machine() { return machine_; }
    // The size given to start and check (the module's own by default).
    std::uint16_t moduleSize = 0;

    int check();
    int start();
    // Start of a module elsewhere among the bytes loaded from MODULE_ADDRESS
    // (the constructor's module may hold several, one behind the other).
    int startAt(std::uint16_t address, std::uint16_t size);
    // One tick at the start of the next frame.
    TickRun tick();
    TickRun stop();
    bool ended();
    unsigned loops();

private:
    z80machine::CallResult call(Entry entry, std::uint16_t hl = 0, std::uint16_t de = 0,
                                std::uint64_t maxCycles = 10'000'000);

    z80machine::Z80Machine machine_;
    std::uint64_t frame_ = 0;
};

// The chips' floor of a tick: the larger of the two chips' data writes times
// the busy time, in CPU cycles.
std::uint64_t floorCycles(std::span<const z80machine::ChipWriteEvent> writes, std::uint64_t busyCycles);

}  // namespace kyrz80run
