/*
 * Emulates a Z80 test machine around the z80ex core: a memory array, sound chips reached either
 * through I/O ports or through memory addresses, and traps for reads, writes or status reads that
 * the configuration does not allow. z80ex calls back into the machine through the four bus
 * callbacks, and accesses that land on a chip's address or data location go to readChip and
 * writeChip. Those count the accesses, log each data write with its cycle and latched register,
 * and model a busy time after it. call runs one routine until it returns to the configured return
 * address or runs out of cycles, while startProgram followed by runFrames runs a whole program
 * with interrupts spread across frames. readIntelHex builds images to load, and writesToVgm turns
 * the logged writes into a VGM 1.51 file.
 */
#include "z80_machine.hpp"

#include <z80ex/z80ex.h>

#include <algorithm>
#include <cstdio>

#include "kyrformats/vgm_format.hpp"

namespace z80machine {

namespace {

// Traps past this many are not stored, but trap still sets trapped_, so the run still stops.
constexpr std::size_t MAX_TRAPS_KEPT = 64;
constexpr std::uint8_t OPEN_BUS = 0xFF;  // what a read of nothing returns; also RST 38h as an interrupt vector

// The user-data pointer is the machine given to z80ex_create in the constructor; m1 is nonzero on
// an opcode fetch.
Z80EX_BYTE onMemoryRead(Z80EX_CONTEXT*, Z80EX_WORD addr, int m1, void* machine) {
    return static_cast<Z80Machine*>(machine)->readMemory(addr, m1 != 0);
}
void onMemoryWrite(Z80EX_CONTEXT*, Z80EX_WORD addr, Z80EX_BYTE value, void* machine) {
    static_cast<Z80Machine*>(machine)->writeMemory(addr, value);
}
Z80EX_BYTE onPortRead(Z80EX_CONTEXT*, Z80EX_WORD port, void* machine) {
    return static_cast<Z80Machine*>(machine)->readPort(port);
}
void onPortWrite(Z80EX_CONTEXT*, Z80EX_WORD port, Z80EX_BYTE value, void* machine) {
    static_cast<Z80Machine*>(machine)->writePort(port, value);
}
Z80EX_BYTE onInterruptVector(Z80EX_CONTEXT*, void*) { return OPEN_BUS; }

// An empty list places no limit: with no readable ranges configured, any address reads without a
// trap.
bool inRanges(const std::vector<AddressRange>& ranges, std::uint16_t address) {
    return ranges.empty() ||
           std::any_of(ranges.begin(), ranges.end(), [&](const AddressRange& r) { return r.holds(address); });
}

// Writes little-endian; the caller must leave four bytes from pos inside out.
void putLe32(std::vector<std::uint8_t>& out, std::size_t pos, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[pos + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Emits the shortest VGM waits for a sample count; zero emits nothing. Example: 70000 samples give
// a long wait of 65535, then 4465 remain and give a second long wait, while 5 samples give the
// single byte VGM_SHORT_WAIT_BASE + 4.
void appendWait(std::vector<std::uint8_t>& out, std::uint64_t samples) {
    using namespace kyrformats;
    while (samples > 0) {
        if (samples == VGM_NTSC_FRAME_SAMPLES) {
            out.push_back(VGM_WAIT_NTSC_FRAME);
            return;
        }
        if (samples <= 16) {
            out.push_back(static_cast<std::uint8_t>(VGM_SHORT_WAIT_BASE + samples - 1));
            return;
        }
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(samples, 0xFFFF));
        out.push_back(VGM_WAIT);
        out.push_back(static_cast<std::uint8_t>(n));
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        samples -= n;
    }
}

// Returns -1 for anything else so the caller can reject the record.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

struct Z80Machine::Cpu {
    Z80EX_CONTEXT* context = nullptr;
};

// snprintf cuts the text short rather than overflowing the 96-byte buffer.
std::string describe(const Trap& trap) {
    std::string what;
    switch (trap.kind) {
        case TrapKind::read: what = "read of"; break;
        case TrapKind::write: what = "write to"; break;
        case TrapKind::statusRead: what = "status read of a write-only chip at"; break;
        case TrapKind::timeout: what = "cycle limit reached, at"; break;
    }
    char text[96];
    std::snprintf(text, sizeof text, "%s $%04X by the instruction at $%04X, cycle %llu", what.c_str(), trap.address,
                  trap.pc, static_cast<unsigned long long>(trap.cycle));
    return text;
}

// With no pieces the result is a default range; if every piece is empty it stays {0xFFFF, 0}, with
// first above last.
AddressRange MemoryImage::extent() const {
    if (pieces.empty()) return {};
    AddressRange range{0xFFFF, 0};
    for (const auto& [address, bytes] : pieces) {
        if (bytes.empty()) continue;
        range.first = std::min(range.first, address);
        range.last = std::max<std::uint16_t>(range.last, static_cast<std::uint16_t>(address + bytes.size() - 1));
    }
    return range;
}

// Reads records up to the first end record and ignores anything after it. Trailing CR and spaces
// are stripped and blank lines skipped, and the first bad line stops the parse with its number in
// error.
MemoryImage readIntelHex(std::string_view text) {
    MemoryImage image;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++lineNumber;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (line.empty()) continue;
        const auto fail = [&](const std::string& why) {
            image.error = "line " + std::to_string(lineNumber) + ": " + why;
            return image;
        };
        // A record is ':' followed by an even count of hex digits, at least five bytes (ten
        // digits), so its length is odd and at least 11.
        if (line[0] != ':' || line.size() < 11 || line.size() % 2 == 0) return fail("not an Intel HEX record");
        std::vector<std::uint8_t> record;
        for (std::size_t i = 1; i + 1 < line.size(); i += 2) {
            const int high = hexValue(line[i]);
            const int low = hexValue(line[i + 1]);
            if (high < 0 || low < 0) return fail("not a hex digit");
            record.push_back(static_cast<std::uint8_t>(high * 16 + low));
        }
        // Count, two address bytes, type and checksum give five bytes beyond the data.
        const std::size_t length = record[0];
        if (record.size() != length + 5) return fail("length does not match the record");
        // All bytes, checksum included, must sum to 0 mod 256: for 01 00 00 00 AB the checksum is
        // 54, since 01 + AB + 54 = 0x100.
        std::uint8_t sum = 0;
        for (const std::uint8_t b : record) sum = static_cast<std::uint8_t>(sum + b);
        if (sum != 0) return fail("checksum");
        const auto address = static_cast<std::uint16_t>(record[1] << 8 | record[2]);
        const std::uint8_t type = record[3];
        if (type == 0x01) return image;
        // Only data and end records are accepted, since the image holds a single 64 KiB space.
        if (type != 0x00) return fail("record type " + std::to_string(type) + " beyond 64 KiB");
        if (address + length > MEMORY_SIZE) return fail("data beyond 64 KiB");
        std::vector<std::uint8_t> data(record.begin() + 4, record.end() - 1);
        // A record that starts where the previous piece ends is appended to it: 16 bytes at $0100
        // and then a record at $0110 make one piece.
        if (!image.pieces.empty()) {
            auto& [lastAddress, lastBytes] = image.pieces.back();
            if (lastAddress + lastBytes.size() == address) {
                lastBytes.insert(lastBytes.end(), data.begin(), data.end());
                continue;
            }
        }
        image.pieces.emplace_back(address, std::move(data));
    }
    image.error = "no end record";
    return image;
}

// The context keeps this as user data for every callback.
Z80Machine::Z80Machine(MachineConfig config) : config_(std::move(config)), cpu_(new Cpu) {
    cpu_->context = z80ex_create(onMemoryRead, this, onMemoryWrite, this, onPortRead, this, onPortWrite, this,
                                 onInterruptVector, this);
}

Z80Machine::~Z80Machine() {
    z80ex_destroy(cpu_->context);
    delete cpu_;
}

// Bytes that would pass the end of memory are dropped without notice.
void Z80Machine::load(std::uint16_t address, std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size() && address + i < MEMORY_SIZE; ++i) memory_[address + i] = bytes[i];
}

void Z80Machine::load(const MemoryImage& image) {
    for (const auto& [address, bytes] : image.pieces) load(address, bytes);
}

// The second byte's address wraps, so $FFFF pairs with $0000.
std::uint16_t Z80Machine::peekWord(std::uint16_t address) const {
    return static_cast<std::uint16_t>(memory_[address] | memory_[static_cast<std::uint16_t>(address + 1)] << 8);
}

// Adds the T-states already spent in the current instruction, so a bus access made partway through
// gets its exact cycle.
std::uint64_t Z80Machine::now() const { return cycle_ + static_cast<std::uint64_t>(z80ex_op_tstate(cpu_->context)); }

// Rounds BUSY_CHIP_CLOCKS * cpuHz / chipHz up. With 192 chip clocks, cpuHz 4000000 and chipHz
// 3000000 this is exactly 256 CPU cycles.
std::uint64_t Z80Machine::busyCycles() const {
    const std::uint64_t product = std::uint64_t{BUSY_CHIP_CLOCKS} * config_.cpuHz;
    return (product + config_.chipHz - 1) / config_.chipHz;
}

// Works from frame zero with integer division, so rounding errors do not build up over frames.
std::uint64_t Z80Machine::frameStart(std::uint64_t frame) const { return frame * config_.cpuHz / FRAMES_PER_SECOND; }

// An interruptsPerFrame of 0 is treated as 1.
std::uint64_t Z80Machine::interruptStart(std::uint64_t n) const {
    const std::uint64_t perFrame = std::max<std::uint32_t>(config_.interruptsPerFrame, 1);
    return n * config_.cpuHz / (FRAMES_PER_SECOND * perFrame);
}

// A chip that has never had a data write, or an earlier moment, is never busy.
bool Z80Machine::busy(int chip, std::uint64_t at) const {
    const auto& last = chipModels_[static_cast<std::size_t>(chip)].lastDataWrite;
    if (!last || at < *last) return false;
    // Busy while fewer than 192 chip clocks have passed: cycles * chipHz < 192 * cpuHz.
    const std::uint64_t since = at - *last;
    // The rounded-up cycle count is a quick bound, and the product gives the exact test. With the
    // 4/3 MHz example, 255 cycles after a write is busy (765e6 < 768e6) and 256 is free.
    return since < busyCycles() && since * config_.chipHz < std::uint64_t{BUSY_CHIP_CLOCKS} * config_.cpuHz;
}

// Returns the chip and whether the location is its data one. Chips are searched in order and the
// address location is checked before the data one, so the first match wins.
std::optional<std::pair<int, bool>> Z80Machine::chipLocation(std::uint16_t location) const {
    for (int c = 0; c < CHIP_COUNT; ++c) {
        const ChipAt& at = config_.chips[static_cast<std::size_t>(c)];
        const bool ports = config_.bus == ChipBus::ports;
        // On the port bus only the low byte counts, because the Z80 drives the upper byte of a
        // port address from A or B.
        const auto same = [&](std::uint16_t a) { return ports ? (a & 0xFF) == (location & 0xFF) : a == location; };
        if (same(at.address)) return std::pair{c, false};
        if (same(at.data)) return std::pair{c, true};
    }
    return std::nullopt;
}

void Z80Machine::trap(TrapKind kind, std::uint16_t address) {
    trapped_ = true;
    if (traps_.size() < MAX_TRAPS_KEPT) {
        traps_.push_back(Trap{kind, address, instructionStart_, now()});
    }
}

// Data reads return open bus without being counted; status reads are counted even when they trap.
std::uint8_t Z80Machine::readChip(int chip, bool data) {
    if (data) return OPEN_BUS;  // the SSG registers: never read by the code under test
    auto& counts = counts_[static_cast<std::size_t>(chip)];
    ++counts.statusReads;
    if (!config_.statusReadable) {
        trap(TrapKind::statusRead, config_.chips[static_cast<std::size_t>(chip)].address);
        return OPEN_BUS;
    }
    return busy(chip, now()) ? STATUS_BUSY : 0x00;
}

// An address write only latches the register, and a data write is logged under that latch. Both
// are counted as writes while busy if they come within the busy time.
void Z80Machine::writeChip(int chip, bool data, std::uint8_t value) {
    const auto i = static_cast<std::size_t>(chip);
    const std::uint64_t at = now();
    const bool whileBusy = busy(chip, at);
    if (whileBusy) ++counts_[i].writesWhileBusy;
    if (!data) {
        ++counts_[i].addressWrites;
        chipModels_[i].latch = value;
        return;
    }
    ++counts_[i].dataWrites;
    writes_.push_back(ChipWriteEvent{at, static_cast<std::uint8_t>(chip), chipModels_[i].latch, value, whileBusy});
    // Only data writes start a busy time.
    chipModels_[i].lastDataWrite = at;
}

// Opcode fetches are never routed to a chip and are still checked against the readable ranges.
std::uint8_t Z80Machine::readMemory(std::uint16_t address, bool fetch) {
    if (config_.bus == ChipBus::memory && !fetch) {
        if (const auto chip = chipLocation(address)) return readChip(chip->first, chip->second);
    }
    if (!inRanges(config_.readable, address)) trap(TrapKind::read, address);
    return memory_[address];
}

// A chip write neither touches memory_ nor is checked against the writable ranges.
void Z80Machine::writeMemory(std::uint16_t address, std::uint8_t value) {
    if (config_.bus == ChipBus::memory) {
        if (const auto chip = chipLocation(address)) return writeChip(chip->first, chip->second, value);
    }
    if (!inRanges(config_.writable, address)) trap(TrapKind::write, address);
    memory_[address] = value;
}

// A port with no chip reads as open bus without a trap.
std::uint8_t Z80Machine::readPort(std::uint16_t port) {
    if (config_.bus == ChipBus::ports) {
        if (const auto chip = chipLocation(port)) return readChip(chip->first, chip->second);
    }
    return OPEN_BUS;
}

// On the memory bus, port writes go nowhere.
void Z80Machine::writePort(std::uint16_t port, std::uint8_t value) {
    if (config_.bus != ChipBus::ports) return;
    if (const auto chip = chipLocation(port)) writeChip(chip->first, chip->second, value);
}

// z80ex_last_op_type is zero only after a whole instruction, so a prefix byte does not move
// instructionStart_, and traps name the instruction's first byte.
bool Z80Machine::step() {
    if (z80ex_last_op_type(cpu_->context) == 0) {
        instructionStart_ = static_cast<std::uint16_t>(z80ex_get_reg(cpu_->context, regPC));
        if (onInstruction) onInstruction(instructionStart_, cycle_);
    }
    cycle_ += static_cast<std::uint64_t>(z80ex_step(cpu_->context));
    return !(trapped_ && stopOnTrap);
}

// Runs one routine with interrupts off. The return address is placed just below stackTop so the
// routine's final RET lands on it. cycle_ is not reset, so a chip's busy time carries over from
// one call to the next.
CallResult Z80Machine::call(std::uint16_t entry, const Registers& registers, std::uint64_t maxCycles) {
    Z80EX_CONTEXT* cpu = cpu_->context;
    z80ex_set_reg(cpu, regAF, registers.af);
    z80ex_set_reg(cpu, regBC, registers.bc);
    z80ex_set_reg(cpu, regDE, registers.de);
    z80ex_set_reg(cpu, regHL, registers.hl);
    z80ex_set_reg(cpu, regIX, registers.ix);
    z80ex_set_reg(cpu, regIY, registers.iy);
    z80ex_set_reg(cpu, regIFF1, 0);
    z80ex_set_reg(cpu, regIFF2, 0);
    const auto sp = static_cast<std::uint16_t>(config_.stackTop - 2);
    memory_[sp] = static_cast<std::uint8_t>(config_.returnAddress);
    memory_[static_cast<std::uint16_t>(sp + 1)] = static_cast<std::uint8_t>(config_.returnAddress >> 8);
    z80ex_set_reg(cpu, regSP, sp);
    z80ex_set_reg(cpu, regPC, entry);

    CallResult result;
    trapped_ = false;
    const std::uint64_t start = cycle_;
    for (;;) {
        // Checked before the budget, so a routine that returns just as the budget runs out still
        // counts as returned.
        if (z80ex_get_reg(cpu, regPC) == config_.returnAddress && z80ex_last_op_type(cpu) == 0) {
            result.returned = true;
            break;
        }
        if (cycle_ - start >= maxCycles) {
            instructionStart_ = static_cast<std::uint16_t>(z80ex_get_reg(cpu, regPC));
            trap(TrapKind::timeout, instructionStart_);
            break;
        }
        if (!step()) break;
    }
    result.cycles = cycle_ - start;
    result.registers = Registers{z80ex_get_reg(cpu, regAF), z80ex_get_reg(cpu, regBC), z80ex_get_reg(cpu, regDE),
                                 z80ex_get_reg(cpu, regHL), z80ex_get_reg(cpu, regIX), z80ex_get_reg(cpu, regIY)};
    return result;
}

// z80ex_reset clears the CPU's state; cycle_ never moves backwards, so busy times from earlier
// calls stay valid.
void Z80Machine::startProgram(std::uint16_t entry, std::uint16_t stack) {
    Z80EX_CONTEXT* cpu = cpu_->context;
    z80ex_reset(cpu);
    z80ex_set_reg(cpu, regPC, entry);
    z80ex_set_reg(cpu, regSP, stack);
    frame_ = 0;
    cycle_ = std::max(cycle_, frameStart(0));
    trapped_ = false;
}

// Each interrupt window ends at interruptStart(n + 1). The interrupt is raised at most once per
// window, as soon as z80ex accepts it. A window in which it is never accepted counts as missed.
void Z80Machine::runFrames(std::uint64_t frames) {
    Z80EX_CONTEXT* cpu = cpu_->context;
    const std::uint64_t perFrame = std::max<std::uint32_t>(config_.interruptsPerFrame, 1);
    const std::uint64_t first = frame_ * perFrame;
    for (std::uint64_t interrupt = first; interrupt < first + frames * perFrame; ++interrupt) {
        // Example: with two interrupts per frame and frame_ 0, interrupts 0 and 1 run, and the
        // final increment below brings frame_ to 1, so the next call starts at interrupt 2.
        if (interrupt > first && interrupt % perFrame == 0) ++frame_;
        const std::uint64_t end = interruptStart(interrupt + 1);
        bool pending = true;
        while (cycle_ < end) {
            if (pending && z80ex_int_possible(cpu)) {
                const int t = z80ex_int(cpu);
                // z80ex_int returns 0 when it does not accept the interrupt, as right after EI,
                // and the CPU steps on instead.
                if (t > 0) {
                    cycle_ += static_cast<std::uint64_t>(t);
                    pending = false;
                    ++interruptsTaken_;
                    continue;
                }
            }
            if (z80ex_doing_halt(cpu) && (!pending || !z80ex_int_possible(cpu))) {
                cycle_ = end;  // nothing happens until the next interrupt
                break;
            }
            // A trap with stopOnTrap set leaves frame_ where it was.
            if (!step()) return;
        }
        if (pending) ++interruptsMissed_;
    }
    if (frames > 0) ++frame_;
}

void Z80Machine::idleUntil(std::uint64_t cycle) { cycle_ = std::max(cycle_, cycle); }

// Converts CPU cycles to samples by rounding down, waits between writes that fall in different
// samples, and marks the loop at the first write at or after loopCycle.
std::vector<std::uint8_t> writesToVgm(std::span<const ChipWriteEvent> writes, std::uint32_t cpuHz, std::uint32_t chipHz,
                                      std::uint64_t totalCycles, std::optional<std::uint64_t> loopCycle) {
    using namespace kyrformats;
    std::vector<std::uint8_t> out(VGM_151_HEADER_SIZE, 0);
    std::copy(VGM_MAGIC.begin(), VGM_MAGIC.end(), out.begin());
    putLe32(out, VGM_VERSION_FIELD, 0x151);
    putLe32(out, VGM_RATE_FIELD, FRAMES_PER_SECOND);
    putLe32(out, VGM_DATA_OFFSET_FIELD, static_cast<std::uint32_t>(VGM_151_HEADER_SIZE - VGM_DATA_OFFSET_FIELD));
    // Setting the second-chip bit in the clock field declares a pair of YM2203s, matching the two
    // write commands below.
    putLe32(out, VGM_YM2203_CLOCK, (chipHz & VGM_CLOCK_MASK) | VGM_SECOND_CHIP_BIT);
    out[VGM_AY8910_FLAGS_YM2203] = 0x01;  // the YM2203's SSG output flags at their default

    const auto sampleAt = [&](std::uint64_t cycle) { return cycle * VGM_SAMPLE_RATE / cpuHz; };
    std::uint64_t sample = 0;
    std::optional<std::uint64_t> loopSample;
    std::size_t loopOffset = 0;
    // Runs at most once; it writes the wait up to the loop point and records the data offset where
    // looping resumes.
    const auto markLoop = [&](std::uint64_t upTo) {
        if (!loopCycle || loopSample || *loopCycle > upTo) return;
        const std::uint64_t s = sampleAt(*loopCycle);
        appendWait(out, s - sample);
        sample = s;
        loopSample = s;
        loopOffset = out.size();
    };
    for (const ChipWriteEvent& w : writes) {
        markLoop(w.cycle);
        const std::uint64_t s = sampleAt(w.cycle);
        if (s > sample) {
            appendWait(out, s - sample);
            sample = s;
        }
        out.push_back(w.chip == 0 ? VGM_YM2203_WRITE : VGM_SECOND_YM2203_WRITE);
        out.push_back(w.reg);
        out.push_back(w.value);
    }
    markLoop(totalCycles);
    // Never shorter than the last write's sample.
    const std::uint64_t total = std::max(sample, sampleAt(totalCycles));
    appendWait(out, total - sample);
    out.push_back(VGM_END);
    putLe32(out, VGM_EOF_FIELD, static_cast<std::uint32_t>(out.size() - VGM_EOF_FIELD));
    putLe32(out, VGM_TOTAL_SAMPLES_FIELD, static_cast<std::uint32_t>(total));
    // Loop fields are filled only for a loop point before the end, and both offsets are stored
    // relative to their own field, as VGM requires.
    if (loopSample && *loopSample < total) {
        putLe32(out, VGM_LOOP_OFFSET_FIELD, static_cast<std::uint32_t>(loopOffset - VGM_LOOP_OFFSET_FIELD));
        putLe32(out, VGM_LOOP_SAMPLES_FIELD, static_cast<std::uint32_t>(total - *loopSample));
    }
    return out;
}

}  // namespace z80machine
