// A Z80 test machine: a Z80 (libz80ex) with 64 KiB of memory and two YM2203
// models, for running code built for the target machine and checking what it
// writes to the chips and when.
//
//   memory    64 KiB, all RAM; load() places any image at any address, and
//             readable/writable ranges trap every access outside them
//   chips     two YM2203 models, each an address location (write: register
//             number; read: status) and a data location (write: value), on
//             I/O ports (low 8 bits of the port) or in memory
//   busy      after every data write a chip is busy for 192 chip clocks
//             (32 x 6, the default prescaler); status bit 7 shows it, and
//             every write (address or data) made while busy is counted
//   clocks    CPU and chip clocks as parameters; every write is logged with
//             its CPU cycle
//   running   call(): an entry with registers set, up to its return;
//             runFrames(): the program as it stands, with a maskable
//             interrupt every 1/60 s of CPU cycles
//
// The chip models hold no sound: they record writes and busy time, which is
// what a player on the target can get wrong.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace z80machine {

inline constexpr int CHIP_COUNT = 2;
inline constexpr std::uint32_t BUSY_CHIP_CLOCKS = 32 * 6;
inline constexpr std::uint8_t STATUS_BUSY = 0x80;
inline constexpr std::uint32_t DEFAULT_CLOCK_HZ = 4'000'000;
inline constexpr std::uint32_t FRAMES_PER_SECOND = 60;
inline constexpr std::size_t MEMORY_SIZE = 0x10000;

enum class ChipBus { ports, memory };

// Where one chip answers: the address location (register number written,
// status read) and the data location (value written).
struct ChipAt {
    std::uint16_t address = 0;
    std::uint16_t data = 0;
};

struct AddressRange {
    std::uint16_t first = 0;
    std::uint16_t last = 0;  // inclusive

    bool holds(std::uint16_t a) const { return a >= first && a <= last; }
};

struct MachineConfig {
    std::uint32_t cpuHz = DEFAULT_CLOCK_HZ;
    std::uint32_t chipHz = DEFAULT_CLOCK_HZ;
    ChipBus bus = ChipBus::ports;
    std::array<ChipAt, CHIP_COUNT> chips{{{0x40, 0x41}, {0x42, 0x43}}};
    // A board that cannot read the chips' status: a status read is a fault.
    bool statusReadable = true;
    // Empty: every address. Otherwise an access outside every range is a trap
    // (instruction fetches count as reads).
    std::vector<AddressRange> readable;
    std::vector<AddressRange> writable;
    std::uint16_t stackTop = 0x0000;       // SP for call(): the first push goes to 0xFFFE..0xFFFF
    std::uint16_t returnAddress = 0xFFFF;  // call() pushes it; reaching it ends the call
    // runFrames(): interrupts per 1/60 s, evenly spaced (a board may tick its
    // sound program from a faster timer).
    std::uint32_t interruptsPerFrame = 1;
};

// One write to a chip location, logged in order.
struct ChipWriteEvent {
    std::uint64_t cycle = 0;  // CPU cycle of the write
    std::uint8_t chip = 0;
    std::uint8_t reg = 0;     // the register the address latch held
    std::uint8_t value = 0;
    bool whileBusy = false;
};

struct ChipCounts {
    std::uint64_t dataWrites = 0;
    std::uint64_t addressWrites = 0;
    std::uint64_t writesWhileBusy = 0;  // address or data writes while busy
    std::uint64_t statusReads = 0;
};

enum class TrapKind { read, write, statusRead, timeout };

struct Trap {
    TrapKind kind = TrapKind::read;
    std::uint16_t address = 0;
    std::uint16_t pc = 0;     // of the instruction that made the access
    std::uint64_t cycle = 0;
};

std::string describe(const Trap& trap);

struct Registers {
    std::uint16_t af = 0;
    std::uint16_t bc = 0;
    std::uint16_t de = 0;
    std::uint16_t hl = 0;
    std::uint16_t ix = 0;
    std::uint16_t iy = 0;
};

struct CallResult {
    bool returned = false;   // false: the cycle limit or a trap stopped it
    std::uint64_t cycles = 0;  // from the call to its return
    Registers registers;     // after the return
};

// An image for the machine's memory: bytes at addresses, from an Intel HEX
// file (the form SDCC's linker writes) or a plain binary.
struct MemoryImage {
    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> pieces;
    std::string error;  // empty when the file read well

    bool ok() const { return error.empty(); }
    // Lowest and highest address the image fills (0, 0 when empty).
    AddressRange extent() const;
};

MemoryImage readIntelHex(std::string_view text);

class Z80Machine {
public:
    explicit Z80Machine(MachineConfig config = {});
    ~Z80Machine();
    Z80Machine(const Z80Machine&) = delete;
    Z80Machine& operator=(const Z80Machine&) = delete;

    const MachineConfig& config() const { return config_; }
    void setAccessRanges(std::vector<AddressRange> readable, std::vector<AddressRange> writable) {
        config_.readable = std::move(readable);
        config_.writable = std::move(writable);
    }

    // Memory, unchecked by the trap ranges (the loader, not the CPU).
    void load(std::uint16_t address, std::span<const std::uint8_t> bytes);
    void load(const MemoryImage& image);
    std::uint8_t peek(std::uint16_t address) const { return memory_[address]; }
    std::uint16_t peekWord(std::uint16_t address) const;  // low byte first
    void poke(std::uint16_t address, std::uint8_t value) { memory_[address] = value; }

    // Runs from `entry` with `registers` set, SP at stackTop and
    // returnAddress pushed, until the code returns there, a trap is taken
    // (when stopOnTrap) or `maxCycles` pass. Interrupts stay disabled.
    CallResult call(std::uint16_t entry, const Registers& registers = {}, std::uint64_t maxCycles = 10'000'000);

    // Resets the CPU to `entry` with interrupt mode 1 and runs `frames`
    // frames of 1/60 s, raising the interrupt line interruptsPerFrame times
    // in each, evenly spaced from its start (held until the CPU takes it or
    // the next interrupt is due). A HALT waits
    // for the next interrupt without stepping through it.
    void startProgram(std::uint16_t entry, std::uint16_t stack);
    void runFrames(std::uint64_t frames);
    std::uint64_t interruptsTaken() const { return interruptsTaken_; }
    std::uint64_t interruptsMissed() const { return interruptsMissed_; }

    // Time passes without the CPU: for ticks called one per frame.
    void idleUntil(std::uint64_t cycle);
    std::uint64_t cycle() const { return cycle_; }
    // The CPU cycle at which frame `frame` starts.
    std::uint64_t frameStart(std::uint64_t frame) const;
    // The CPU cycle at which runFrames raises interrupt `n`, counted from 0.
    std::uint64_t interruptStart(std::uint64_t n) const;
    // CPU cycles a chip stays busy after a data write, rounded up.
    std::uint64_t busyCycles() const;

    const std::vector<ChipWriteEvent>& writes() const { return writes_; }
    void clearWrites() { writes_.clear(); }
    const ChipCounts& counts(int chip) const { return counts_[static_cast<std::size_t>(chip)]; }
    const std::vector<Trap>& traps() const { return traps_; }
    bool stopOnTrap = true;
    // Called before every instruction with its address and cycle: for
    // profiles and traces.
    std::function<void(std::uint16_t pc, std::uint64_t cycle)> onInstruction;

    // Called by the CPU's callbacks.
    std::uint8_t readMemory(std::uint16_t address, bool fetch);
    void writeMemory(std::uint16_t address, std::uint8_t value);
    std::uint8_t readPort(std::uint16_t port);
    void writePort(std::uint16_t port, std::uint8_t value);

private:
    struct ChipModel {
        std::uint8_t latch = 0;
        std::optional<std::uint64_t> lastDataWrite;
    };

    std::uint64_t now() const;
    bool busy(int chip, std::uint64_t at) const;
    // Whether `location` is a chip's address or data location: chip index
    // and true for data; nothing otherwise.
    std::optional<std::pair<int, bool>> chipLocation(std::uint16_t location) const;
    std::uint8_t readChip(int chip, bool data);
    void writeChip(int chip, bool data, std::uint8_t value);
    void trap(TrapKind kind, std::uint16_t address);
    bool step();  // one instruction; false when a trap stops the run

    MachineConfig config_;
    std::array<std::uint8_t, MEMORY_SIZE> memory_{};
    std::array<ChipModel, CHIP_COUNT> chipModels_{};
    std::array<ChipCounts, CHIP_COUNT> counts_{};
    std::vector<ChipWriteEvent> writes_;
    std::vector<Trap> traps_;
    bool trapped_ = false;  // a trap since the run began
    std::uint16_t instructionStart_ = 0;  // PC of the instruction being run, prefixes included
    std::uint64_t cycle_ = 0;  // CPU cycles before the instruction being run
    std::uint64_t frame_ = 0;  // frames run by runFrames
    std::uint64_t interruptsTaken_ = 0;
    std::uint64_t interruptsMissed_ = 0;
    struct Cpu;
    Cpu* cpu_ = nullptr;
};

// The writes as a VGM for two YM2203s at `chipHz`, each write at its CPU
// cycle (of `cpuHz`), the whole lasting `totalCycles`. A loop, when given,
// starts at the first write at or after `loopCycle`.
std::vector<std::uint8_t> writesToVgm(std::span<const ChipWriteEvent> writes, std::uint32_t cpuHz, std::uint32_t chipHz,
                                      std::uint64_t totalCycles, std::optional<std::uint64_t> loopCycle = std::nullopt);

}  // namespace z80machine
