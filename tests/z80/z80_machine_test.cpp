// The Z80 test machine itself: chip writes and their cycles, busy time and
// the status bit, memory-mapped and write-only chips, traps, interrupts, the
// Intel HEX loader and the VGM writer. Programs are a few hand-assembled bytes.
#include <gtest/gtest.h>

#include <vector>

#include "z80_machine.hpp"

namespace {

using namespace z80machine;

constexpr std::uint16_t ORIGIN = 0x0100;

// Opcodes of the hand-assembled programs.
constexpr std::uint8_t LD_A = 0x3E;        // ld a,n         7 cycles
constexpr std::uint8_t OUT_N_A = 0xD3;     // out (n),a     11
constexpr std::uint8_t IN_A_N = 0xDB;      // in a,(n)      11
constexpr std::uint8_t LD_B_A = 0x47;      // ld b,a         4
constexpr std::uint8_t RLCA = 0x07;        //                4
constexpr std::uint8_t JR_C = 0x38;        // jr c,e        12 taken, 7 not
constexpr std::uint8_t LD_NN_A = 0x32;     // ld (nn),a     13
constexpr std::uint8_t LD_A_NN = 0x3A;     // ld a,(nn)     13
constexpr std::uint8_t RET = 0xC9;

CallResult run(Z80Machine& machine, const std::vector<std::uint8_t>& program) {
    machine.load(ORIGIN, program);
    return machine.call(ORIGIN);
}

TEST(Z80Machine, LogsEachChipWriteWithItsRegisterAndCycle) {
    Z80Machine machine;
    const CallResult result = run(machine, {LD_A, 0x28, OUT_N_A, 0x40, LD_A, 0xF0, OUT_N_A, 0x41,  // chip 0: $28 = $F0
                                            IN_A_N, 0x40, LD_B_A,                               // chip 0 status into B
                                            LD_A, 0xB4, OUT_N_A, 0x42, LD_A, 0x05, OUT_N_A, 0x43,  // chip 1: $B4 = $05
                                            RET});
    ASSERT_TRUE(result.returned);
    EXPECT_EQ(result.cycles, 7 + 11 + 7 + 11 + 11 + 4 + 7 + 11 + 7 + 11 + 10u);
    ASSERT_EQ(machine.writes().size(), 2u);
    const ChipWriteEvent& first = machine.writes()[0];
    const ChipWriteEvent& second = machine.writes()[1];
    EXPECT_EQ(first.chip, 0);
    EXPECT_EQ(first.reg, 0x28);
    EXPECT_EQ(first.value, 0xF0);
    EXPECT_EQ(second.chip, 1);
    EXPECT_EQ(second.reg, 0xB4);
    EXPECT_EQ(second.value, 0x05);
    // From one `out` to the next: the instructions in between, the first out included.
    EXPECT_EQ(second.cycle - first.cycle, 11 + 11 + 4 + 7 + 11 + 7u);
    EXPECT_EQ(result.registers.bc >> 8, STATUS_BUSY) << "the status read 11 cycles after a data write shows busy";
    EXPECT_FALSE(first.whileBusy);
    EXPECT_FALSE(second.whileBusy) << "the other chip's busy time does not count";
    EXPECT_EQ(machine.counts(0).statusReads, 1u);
}

TEST(Z80Machine, CountsWritesMadeWhileTheChipIsBusy) {
    Z80Machine machine;
    run(machine, {LD_A, 0x30, OUT_N_A, 0x40, LD_A, 0x01, OUT_N_A, 0x41,  // data write: busy from here
                  LD_A, 0x31, OUT_N_A, 0x40,                           // address while busy
                  OUT_N_A, 0x41, RET});                                // data while busy
    EXPECT_EQ(machine.counts(0).writesWhileBusy, 2u);
    EXPECT_EQ(machine.counts(0).dataWrites, 2u);
    EXPECT_EQ(machine.counts(0).addressWrites, 2u);
    ASSERT_EQ(machine.writes().size(), 2u);
    EXPECT_TRUE(machine.writes()[1].whileBusy);
    EXPECT_EQ(machine.writes()[1].reg, 0x31);
}

// A program that polls the status between two data writes waits out the busy
// time, whatever the clocks: the gap is the busy time plus less than one
// round of the poll loop (in, rlca, jr: 27 cycles).
TEST(Z80Machine, BusyTimeIs192ChipClocksInCpuCycles) {
    struct Case {
        std::uint32_t cpuHz;
        std::uint32_t chipHz;
        std::uint64_t busyCycles;
    };
    for (const Case& c : {Case{4'000'000, 4'000'000, 192}, Case{4'000'000, 2'000'000, 384},
                          Case{3'000'000, 1'500'000, 384}, Case{8'000'000, 3'000'000, 512},
                          Case{3'579'545, 4'000'000, 172}}) {
        MachineConfig config;
        config.cpuHz = c.cpuHz;
        config.chipHz = c.chipHz;
        Z80Machine machine(config);
        EXPECT_EQ(machine.busyCycles(), c.busyCycles);
        run(machine, {LD_A, 0x30, OUT_N_A, 0x40, LD_A, 0x01, OUT_N_A, 0x41,
                      IN_A_N, 0x40, RLCA, JR_C, 0xFB,  // poll until bit 7 is clear
                      LD_A, 0x31, OUT_N_A, 0x40, LD_A, 0x02, OUT_N_A, 0x41, RET});
        ASSERT_EQ(machine.writes().size(), 2u);
        const std::uint64_t gap = machine.writes()[1].cycle - machine.writes()[0].cycle;
        EXPECT_GE(gap, c.busyCycles) << c.cpuHz << " / " << c.chipHz;
        EXPECT_LT(gap, c.busyCycles + 27 + 11 + 7 + 7 + 11) << c.cpuHz << " / " << c.chipHz;
        EXPECT_EQ(machine.counts(0).writesWhileBusy, 0u);
    }
}

TEST(Z80Machine, MemoryMappedChipsAndAWriteOnlyBoard) {
    MachineConfig config;
    config.bus = ChipBus::memory;
    config.chips = {{{0xE000, 0xE001}, {0xE002, 0xE003}}};
    config.statusReadable = false;
    Z80Machine machine(config);
    const CallResult result = run(machine, {LD_A, 0xA4, LD_NN_A, 0x02, 0xE0, LD_A, 0x22, LD_NN_A, 0x03, 0xE0,
                                            LD_A, 0x40, OUT_N_A, 0x40,    // a port: nothing there on this board
                                            LD_A_NN, 0x00, 0xE0, RET});   // status of a write-only chip
    EXPECT_FALSE(result.returned) << "the status read stops the run";
    ASSERT_EQ(machine.writes().size(), 1u);
    EXPECT_EQ(machine.writes()[0].chip, 1);
    EXPECT_EQ(machine.writes()[0].reg, 0xA4);
    EXPECT_EQ(machine.writes()[0].value, 0x22);
    EXPECT_EQ(machine.peek(0xE003), 0) << "a chip location is not memory";
    ASSERT_EQ(machine.traps().size(), 1u);
    EXPECT_EQ(machine.traps()[0].kind, TrapKind::statusRead);
    EXPECT_EQ(machine.traps()[0].pc, ORIGIN + 14);
}

TEST(Z80Machine, TrapsAccessOutsideTheGivenRanges) {
    MachineConfig config;
    config.readable = {{ORIGIN, 0x01FF}, {0x8000, 0x80FF}, {0xFF00, 0xFFFF}};
    config.writable = {{0xC000, 0xC0FF}, {0xFF00, 0xFFFF}};
    Z80Machine machine(config);
    machine.stopOnTrap = false;
    const CallResult result = run(machine, {LD_A_NN, 0xFF, 0x80,   // last readable byte
                                            LD_A_NN, 0x00, 0x81,   // one past it
                                            LD_NN_A, 0x00, 0xC0,   // writable
                                            LD_NN_A, 0x00, 0x80,   // readable only
                                            RET});
    EXPECT_TRUE(result.returned);
    ASSERT_EQ(machine.traps().size(), 2u);
    EXPECT_EQ(machine.traps()[0].kind, TrapKind::read);
    EXPECT_EQ(machine.traps()[0].address, 0x8100);
    EXPECT_EQ(machine.traps()[0].pc, ORIGIN + 3);
    EXPECT_EQ(machine.traps()[1].kind, TrapKind::write);
    EXPECT_EQ(machine.traps()[1].address, 0x8000);
    EXPECT_NE(describe(machine.traps()[0]).find("$8100"), std::string::npos);

    Z80Machine stopping(config);
    EXPECT_FALSE(run(stopping, {LD_A_NN, 0x00, 0x90, RET}).returned);
}

TEST(Z80Machine, CallPassesRegistersAndStopsAtTheCycleLimit) {
    Z80Machine machine;
    machine.load(ORIGIN, std::vector<std::uint8_t>{0x19, RET});  // add hl,de
    const CallResult sum = machine.call(ORIGIN, Registers{.de = 0x1234, .hl = 0x0101});
    ASSERT_TRUE(sum.returned);
    EXPECT_EQ(sum.registers.hl, 0x1335);

    machine.load(ORIGIN, std::vector<std::uint8_t>{0x18, 0xFE});  // jr $
    const CallResult spin = machine.call(ORIGIN, {}, 1000);
    EXPECT_FALSE(spin.returned);
    ASSERT_FALSE(machine.traps().empty());
    EXPECT_EQ(machine.traps().back().kind, TrapKind::timeout);
}

// A program whose interrupt handler counts frames; the main loop halts.
TEST(Z80Machine, InterruptEveryFrameWakesAHaltedProgram) {
    Z80Machine machine;
    machine.load(0x0000, std::vector<std::uint8_t>{0xF3,              // di
                                                   0xED, 0x56,        // im 1
                                                   0xFB,              // ei
                                                   0x76,              // halt
                                                   0x18, 0xFD});      // jr halt
    machine.load(0x0038, std::vector<std::uint8_t>{0x21, 0x00, 0x80,  // ld hl,$8000
                                                   0x34,              // inc (hl)
                                                   0xFB,              // ei
                                                   0xED, 0x4D});      // reti
    machine.startProgram(0x0000, 0x0000);
    machine.runFrames(100);
    EXPECT_EQ(machine.peek(0x8000), 100);
    EXPECT_EQ(machine.interruptsTaken(), 100u);
    EXPECT_EQ(machine.interruptsMissed(), 0u);
    EXPECT_EQ(machine.cycle(), machine.frameStart(100));
    EXPECT_EQ(machine.frameStart(3), 200'000u);
}

TEST(Z80Machine, ReadsIntelHex) {
    const MemoryImage image = readIntelHex(":0300300002337A1E\n:02003300ABCD53\r\n:00000001FF\n");
    ASSERT_TRUE(image.ok()) << image.error;
    ASSERT_EQ(image.pieces.size(), 1u) << "adjacent records join";
    EXPECT_EQ(image.pieces[0].first, 0x0030);
    EXPECT_EQ(image.pieces[0].second, (std::vector<std::uint8_t>{0x02, 0x33, 0x7A, 0xAB, 0xCD}));
    EXPECT_EQ(image.extent().last, 0x0034);

    for (const char* bad : {":0300300002337A1F\n:00000001FF\n", ":0300300002337A\n", "0300300002337A1E\n",
                            ":0300300002337A1E\n", ":02FFFF00ABCD88\n:00000001FF\n"}) {
        EXPECT_FALSE(readIntelHex(bad).ok()) << bad;
    }
}

TEST(Z80Machine, WritesTheCapturedWritesAsAVgm) {
    const std::vector<ChipWriteEvent> writes = {{0, 0, 0x28, 0xF0, false}, {400'000, 1, 0xA4, 0x22, false}};
    const std::vector<std::uint8_t> vgm = writesToVgm(writes, 4'000'000, 3'000'000, 800'000, 400'000);
    const auto le32 = [&](std::size_t pos) {
        return static_cast<std::uint32_t>(vgm[pos] | vgm[pos + 1] << 8 | vgm[pos + 2] << 16 | vgm[pos + 3] << 24);
    };
    ASSERT_GE(vgm.size(), 0x80u);
    EXPECT_EQ(le32(0x00), 0x206D6756u);  // "Vgm "
    EXPECT_EQ(le32(0x44), 3'000'000u | 0x40000000u) << "two YM2203s at the chip clock";
    EXPECT_EQ(le32(0x18), 8820u) << "800,000 cycles at 4 MHz";
    EXPECT_EQ(le32(0x04), vgm.size() - 4);
    const std::vector<std::uint8_t> data(vgm.begin() + 0x80, vgm.end());
    // 400,000 cycles = 4410 samples = 0x113A.
    EXPECT_EQ(data, (std::vector<std::uint8_t>{0x55, 0x28, 0xF0, 0x61, 0x3A, 0x11, 0xA5, 0xA4, 0x22, 0x61, 0x3A, 0x11,
                                               0x66}));
    EXPECT_EQ(le32(0x1C) + 0x1C, 0x80u + 6) << "the loop starts at the write at the loop cycle";
    EXPECT_EQ(le32(0x20), 4410u);
}

}  // namespace
