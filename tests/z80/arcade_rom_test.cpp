// The arcade board's sound ROM (z80/arcade): the board driver and the Z80
// player with a module behind them, built by buildSoundRom and run from reset
// on the Z80 test machine wired as the board (3 MHz CPU, write-only 1.5 MHz
// chips at 0xE000..0xE003, ROM 0x0000..0x7FFF and RAM 0xC000..0xC7FF the
// only memory, four interrupts per frame); and the ROM's layout and bound.
#include <gtest/gtest.h>

#include <algorithm>

#include "asm_run.hpp"
#include "kyr/bytes.hpp"
#include "kyrarcade/sound_rom.hpp"
#include "kyrformats/stream_tag.hpp"
#include "kyrpak/module_compiler.hpp"
#include "player_support.hpp"
#include "test_support.hpp"

namespace {

using kyr::Bytes;
namespace arcade = kyrarcade;

Bytes compile(const Bytes& stream) {
    const kyrpak::ModuleCompilation compiled = kyrpak::compileModule(stream, {});
    return compiled.ok() ? compiled.module : Bytes{};
}

const Bytes& demoStream() {
    static const Bytes stream =
        kyrtest::kyrconvStream(std::filesystem::path(KYR_SOURCE_DIR) / "demo" / "demo.gym");
    return stream;
}

Bytes demoModule(std::optional<std::int64_t> loopFrame) {
    kyrformats::TagRequest request;
    request.loopFrame = loopFrame;
    return compile(loopFrame ? kyrformats::tagStream(demoStream(), request).stream : demoStream());
}

// In every eight frames, the first three give all 31 registers of all six
// channels new values, the others nothing: two ticks of 186 writes in a row,
// each longer than a frame with counted delays, then a tick of 90 and five of
// none. The count of the interrupts taken during the long ticks keeps the
// tempo; a driver that lost one would fall a tick behind every few groups.
// (The compiler sends envelope registers, 0x50..0x8F, one frame early, so a
// tick writes one frame's other registers and the next frame's envelope.)
Bytes denseStream(int frames) {
    Bytes stream;
    for (int f = 0; f < frames; ++f) {
        for (int chip = 0; chip < 2 && f % 8 < 3; ++chip) {
            if (chip == 1) stream.push_back(kyr::CHIP1_SELECT);
            for (int reg = 0x30; reg <= 0xB2; ++reg) {
                if ((reg & 3) == 3 || (reg >= 0xA8 && reg < 0xB0)) continue;
                stream.push_back(static_cast<std::uint8_t>(reg));
                stream.push_back(static_cast<std::uint8_t>((f * 37 + reg * 5 + chip) & 0x7F));
            }
        }
        stream.push_back(kyr::FRAME_END);
    }
    return stream;
}

z80machine::MachineConfig boardMachine() {
    z80machine::MachineConfig config;
    config.cpuHz = arcade::CPU_HZ;
    config.chipHz = arcade::CHIP_HZ;
    config.bus = z80machine::ChipBus::memory;
    config.chips = {{{arcade::CHIP0_ADDRESS, arcade::CHIP0_DATA}, {arcade::CHIP1_ADDRESS, arcade::CHIP1_DATA}}};
    config.statusReadable = false;
    config.interruptsPerFrame = arcade::INTERRUPTS_PER_FRAME;
    config.readable = {{0x0000, static_cast<std::uint16_t>(arcade::ROM_BYTES - 1)}, {arcade::RAM_FIRST, arcade::RAM_LAST}};
    config.writable = {{arcade::RAM_FIRST, arcade::RAM_LAST}};
    return config;
}

// The board from reset with `rom` in its ROM; the reset leaves SP at 0x0000,
// where a push traps until the driver has set the stack in the RAM.
struct Board {
    z80machine::Z80Machine machine{boardMachine()};

    explicit Board(const Bytes& rom) {
        machine.load(0x0000, rom);
        machine.startProgram(0x0000, 0x0000);
    }
    unsigned ticks() const { return machine.peekWord(arcade::TICKS); }
    std::uint8_t startStatus() const { return machine.peek(arcade::START_STATUS); }
    // Frames until the player has started (or been refused).
    std::uint64_t runToStart() {
        std::uint64_t frames = 0;
        do {
            machine.runFrames(1);
            ++frames;
        } while (startStatus() == arcade::STATUS_BOOTING && frames < 600 && machine.traps().empty());
        return frames;
    }
};

std::string firstTrap(const z80machine::Z80Machine& machine) {
    return machine.traps().empty() ? "" : z80machine::describe(machine.traps().front());
}

// Channel by channel, the writes of the board's `ticks` ticks (and of one
// more when it is under way) against the reference's; "" when they agree.
std::string compareWithReference(const z80machine::Z80Machine& machine, const targettest::ExpectedPlay& reference,
                                 unsigned ticks) {
    std::vector<kyr::ChipWrite> written;
    for (const auto& w : machine.writes()) written.push_back({w.chip, w.reg, w.value});
    // Start's writes come first (resetWrites), then the ticks'.
    if (!targettest::beginsWithReset(written)) return "start does not reset the chips first";
    written.erase(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(targettest::resetWrites().size()));
    const targettest::ChannelWrites got = targettest::byChannel(written);
    for (std::size_t c = 0; c < got.size(); ++c) {
        std::vector<kyrplayer::RegisterWrite> done;
        for (unsigned t = 0; t < ticks && t < reference.ticks.size(); ++t) {
            done.insert(done.end(), reference.ticks[t][c].begin(), reference.ticks[t][c].end());
        }
        std::vector<kyrplayer::RegisterWrite> upTo = done;
        if (ticks < reference.ticks.size()) {
            upTo.insert(upTo.end(), reference.ticks[ticks][c].begin(), reference.ticks[ticks][c].end());
        }
        const auto same = [](const auto& x, const auto& y) { return x.reg == y.reg && x.value == y.value; };
        if (got[c].size() < done.size() || got[c].size() > upTo.size() ||
            !std::equal(got[c].begin(), got[c].end(), upTo.begin(), same)) {
            return "channel " + std::to_string(c) + ": " + std::to_string(got[c].size()) + " writes after " +
                   std::to_string(ticks) + " ticks, not the reference's " + std::to_string(done.size()) + ".." +
                   std::to_string(upTo.size()) + " or different values";
        }
    }
    return "";
}

struct BoardSong {
    const char* name;
    Bytes module;
    int rounds;       // of the reference: the song and its loops, enough for the frames run
    unsigned frames;  // run after the start
};

// From reset, the driver sets the stack, checks and starts the module, and
// ticks the player once per four interrupts: every write as the reference
// player's, none while a chip is busy, no status read, nothing outside the
// ROM and RAM, no interrupt missed, one tick per frame, also when a tick
// lasts longer than a frame (the dense song).
TEST(ArcadeSoundRom, PlaysFromResetAsTheReferenceOneTickPerFrame) {
    ASSERT_FALSE(demoStream().empty());
    const BoardSong songs[] = {
        {"demo with a loop point", demoModule(132), 4, 400},
        {"dense song", compile(denseStream(96)), 2, 120},
    };
    for (const BoardSong& song : songs) {
        SCOPED_TRACE(song.name);
        ASSERT_FALSE(song.module.empty());
        const arcade::SoundRom rom = arcade::buildSoundRom(arcade::soundCode(), song.module);
        ASSERT_TRUE(rom.ok()) << arcade::romErrorMessage(rom.error);
        const targettest::ExpectedPlay reference = targettest::expectedPlay(song.module, song.rounds);
        ASSERT_TRUE(reference.error.empty()) << reference.error;

        Board board(rom.image);
        const std::uint64_t bootFrames = board.runToStart();
        ASSERT_EQ(board.startStatus(), kyrz80run::STATUS_OK) << firstTrap(board.machine);
        EXPECT_EQ(bootFrames, 2u) << "start resets the chips: 262 writes with counted delays, about 1.3 frames";
        const std::uint64_t takenAtStart = board.machine.interruptsTaken();
        board.machine.runFrames(song.frames);

        EXPECT_EQ(firstTrap(board.machine), "");
        EXPECT_EQ(board.machine.interruptsMissed(), 0u);
        EXPECT_EQ(board.machine.counts(0).writesWhileBusy + board.machine.counts(1).writesWhileBusy, 0u);
        const std::uint64_t interrupts = board.machine.interruptsTaken() - takenAtStart;
        EXPECT_EQ(interrupts, song.frames * arcade::INTERRUPTS_PER_FRAME);
        // Both songs end in short ticks: the last one is over when the run ends.
        EXPECT_EQ(board.ticks(), interrupts / arcade::INTERRUPTS_PER_TICK);
        EXPECT_EQ(compareWithReference(board.machine, reference, board.ticks()), "");
    }
}

// The dense song's long ticks are what the test above needs: longer than a
// frame, and less than two.
TEST(ArcadeSoundRom, TheDenseSongsTicksSpanInterrupts) {
    const arcade::SoundRom rom = arcade::buildSoundRom(arcade::soundCode(), compile(denseStream(16)));
    ASSERT_TRUE(rom.ok());
    Board board(rom.image);
    board.runToStart();
    board.machine.clearWrites();
    // Where the driver's tick count moves on: a tick's writes lie between two
    // such points (the next tick may start as soon as one ends).
    std::vector<std::uint64_t> tickEnds;
    unsigned ticksSeen = board.ticks();
    board.machine.onInstruction = [&](std::uint16_t, std::uint64_t cycle) {
        if (board.ticks() != ticksSeen) {
            ticksSeen = board.ticks();
            tickEnds.push_back(cycle);
        }
    };
    board.machine.runFrames(20);
    board.machine.onInstruction = nullptr;
    const auto& writes = board.machine.writes();
    ASSERT_FALSE(writes.empty());
    const std::uint64_t period = arcade::CPU_HZ / 60 / arcade::INTERRUPTS_PER_FRAME;
    // The longest tick: from its first write to its last.
    std::uint64_t longest = 0;
    std::size_t tick = 0;
    std::uint64_t first = writes.front().cycle;
    for (std::size_t i = 1; i < writes.size(); ++i) {
        std::size_t t = tick;
        while (t < tickEnds.size() && tickEnds[t] <= writes[i].cycle) ++t;
        if (t != tick) {
            tick = t;
            first = writes[i].cycle;
        }
        longest = std::max(longest, writes[i].cycle - first);
    }
    EXPECT_GT(longest, 4 * period);
    EXPECT_LT(longest, 8 * period);
}

// A module the player refuses (damaged in the ROM behind the builder's
// back): the driver keeps start's status and stops; nothing is written.
TEST(ArcadeSoundRom, ARefusedModulePlaysNothing) {
    arcade::SoundRom rom = arcade::buildSoundRom(arcade::soundCode(), demoModule(std::nullopt));
    ASSERT_TRUE(rom.ok());
    rom.image[rom.moduleAddress + 10] = 0xFF;  // channel 0's offset, far outside the module
    rom.image[rom.moduleAddress + 11] = 0x7F;
    Board board(rom.image);
    board.runToStart();
    board.machine.runFrames(30);
    EXPECT_EQ(board.startStatus(), kyrz80run::STATUS_OFFSET);
    EXPECT_EQ(board.ticks(), 0u);
    EXPECT_TRUE(board.machine.writes().empty());
    EXPECT_EQ(firstTrap(board.machine), "");
}

// The image: the code from 0x0000, the module right behind it, its address
// and size in the slot, zeros to the end of the 32 KiB.
TEST(ArcadeSoundRom, LaysOutCodeSlotModuleAndZeros) {
    const Bytes module = demoModule(132);
    const auto code = arcade::soundCode();
    const arcade::SoundRom rom = arcade::buildSoundRom(code, module);
    ASSERT_TRUE(rom.ok());
    ASSERT_EQ(rom.image.size(), arcade::ROM_BYTES);
    EXPECT_EQ(rom.moduleAddress, code.size());
    EXPECT_EQ(rom.freeBytes, static_cast<std::ptrdiff_t>(arcade::ROM_BYTES - code.size() - module.size()));
    EXPECT_TRUE(std::equal(module.begin(), module.end(), rom.image.begin() + rom.moduleAddress));
    Bytes withoutSlot(rom.image.begin(), rom.image.begin() + static_cast<std::ptrdiff_t>(code.size()));
    const auto word = [&](std::size_t at) { return rom.image[at] | rom.image[at + 1] << 8; };
    EXPECT_EQ(word(arcade::MODULE_SLOT), rom.moduleAddress);
    EXPECT_EQ(static_cast<std::size_t>(word(arcade::MODULE_SLOT + 2)), module.size());
    std::fill_n(withoutSlot.begin() + arcade::MODULE_SLOT, 4, 0);
    EXPECT_TRUE(std::equal(code.begin(), code.end(), withoutSlot.begin()));
    EXPECT_TRUE(std::all_of(rom.image.begin() + rom.moduleAddress + static_cast<std::ptrdiff_t>(module.size()),
                            rom.image.end(), [](auto b) { return b == 0; }));
}

// The 32 KiB bound, the module checks and the slot; a module padded to a
// given size (bytes behind the last end mark are the module's own).
TEST(ArcadeSoundRom, RefusesWhatDoesNotFitOrIsNoModule) {
    const Bytes module = demoModule(std::nullopt);
    const auto code = arcade::soundCode();
    const std::size_t room = arcade::ROM_BYTES - code.size();
    const auto padded = [&](std::size_t size) {
        Bytes m = module;
        m.resize(size, 0);
        return m;
    };
    Bytes slotTaken(code.begin(), code.end());
    Bytes badOffset = module;
    badOffset[10] = 0xFF;  // channel 0's offset, outside the module
    Bytes noEndMark = module;
    noEndMark.back() = 0x00;  // channel 5's end mark gone
    slotTaken[arcade::MODULE_SLOT + 1] = 0x12;
    struct Case {
        const char* what;
        Bytes code;
        Bytes module;
        arcade::RomError error;
        std::ptrdiff_t freeBytes;
    };
    const Bytes codeBytes(code.begin(), code.end());
    const Case cases[] = {
        {"fills the ROM to its last byte", codeBytes, padded(room), arcade::RomError::none, 0},
        {"one byte too many", codeBytes, padded(room + 1), arcade::RomError::doesNotFit, -1},
        {"a module of 64 KiB", codeBytes, padded(0x10000), arcade::RomError::doesNotFit,
         static_cast<std::ptrdiff_t>(room) - 0x10000},
        {"a stream", codeBytes, demoStream(), arcade::RomError::notModule, 0},
        {"nothing", codeBytes, Bytes{}, arcade::RomError::notModule, 0},
        {"an offset outside the module", codeBytes, badOffset, arcade::RomError::damagedModule, 0},
        {"a channel code without its end mark", codeBytes, noEndMark, arcade::RomError::damagedModule, 0},
        {"code over the slot", slotTaken, module, arcade::RomError::codeOverlapsSlot, 0},
        {"code shorter than the slot", Bytes(arcade::MODULE_SLOT, 0), module, arcade::RomError::codeOverlapsSlot, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const arcade::SoundRom rom = arcade::buildSoundRom(c.code, c.module);
        EXPECT_EQ(rom.error, c.error) << arcade::romErrorMessage(rom.error) << " " << rom.damage;
        EXPECT_EQ(rom.damage.empty(), c.error != arcade::RomError::damagedModule) << rom.damage;
        if (c.error == arcade::RomError::none) {
            EXPECT_EQ(rom.image.size(), arcade::ROM_BYTES);
        } else {
            EXPECT_TRUE(rom.image.empty());
        }
        if (c.error == arcade::RomError::none || c.error == arcade::RomError::doesNotFit) {
            EXPECT_EQ(rom.freeBytes, c.freeBytes);
        }
    }
}

}  // namespace

namespace {

// kyrarcade: the ROM written for a module, refusals with their statuses and
// no output left behind.
TEST(KyrarcadeProgram, WritesTheRomOrRefusesWithoutOutput) {
    const kyrtest::ScratchDir dir;
    const Bytes module = demoModule(132);
    Bytes tooLarge = module;
    tooLarge.resize(kyrarcade::ROM_BYTES, 0);
    kyrtest::writeFile(dir / "song.kyc", module);
    kyrtest::writeFile(dir / "large.kyc", tooLarge);
    kyrtest::writeFile(dir / "song.kyr", demoStream());
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        const char* output;   // written, or "" for none
        const char* message;  // in standard error
    };
    const Case cases[] = {
        {"a module", {"song.kyc", "gg2.bin"}, 0, "gg2.bin", ""},
        {"the default output name", {"song.kyc"}, 0, "song.kyc.rom", ""},
        {"a stream", {"song.kyr", "out.bin"}, 2, "", "kyrpak"},
        {"a module too large", {"large.kyc", "out.bin"}, 2, "", "does not fit"},
        {"no input", {}, 2, "", "no input file"},
        {"a ROM written before is replaced", {"song.kyc", "gg2.bin"}, 0, "gg2.bin", ""},
        {"a stream in the output's place is kept", {"song.kyc", "song.kyr"}, 3, "", "not replaced (--force"},
        {"--force replaces it", {"--force", "song.kyc", "song.kyr"}, 0, "song.kyr", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const kyrtest::RunResult run = kyrtest::runProgram(KYRARCADE_EXE, c.args, dir.path());
        EXPECT_EQ(run.exitStatus, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        if (*c.output != '\0') {
            const Bytes rom = kyrtest::readFile(dir / c.output);
            ASSERT_EQ(rom.size(), kyrarcade::ROM_BYTES);
            EXPECT_EQ(rom, kyrarcade::buildSoundRom(kyrarcade::soundCode(), module).image);
            EXPECT_NE(run.out.find("bytes free"), std::string::npos) << run.out;
        }
    }
    EXPECT_EQ(kyrtest::namesIn(dir.path()),
              (std::vector<std::string>{"gg2.bin", "large.kyc", "song.kyc", "song.kyc.rom", "song.kyr"}));
}

}  // namespace

namespace {

// kyrarcade --rom-set: the board's whole ROM set for MAME in DIR/gng, the
// sound ROM as gg2.bin, the main CPU's program in gg3.bin and every other
// file zero-filled at its size; a module that does not fit writes nothing.
TEST(KyrarcadeProgram, WritesTheBoardsWholeRomSet) {
    const kyrtest::ScratchDir dir;
    const Bytes module = demoModule(132);
    kyrtest::writeFile(dir / "song.kyc", module);
    const kyrtest::RunResult run = kyrtest::runProgram(KYRARCADE_EXE, {"--rom-set", "roms", "song.kyc"}, dir.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::filesystem::path set = dir / "roms" / "gng";
    EXPECT_EQ(kyrtest::readFile(set / "gg2.bin"), kyrarcade::buildSoundRom(kyrarcade::soundCode(), module).image);
    const Bytes main = kyrtest::readFile(set / "gg3.bin");
    ASSERT_EQ(main.size(), 0x8000u);
    EXPECT_EQ(Bytes(main.begin(), main.begin() + 7), kyrtest::bytes({0x86, 0x01, 0xB7, 0x3D, 0x01, 0x20, 0xFE}));
    EXPECT_EQ(main[0x7FFE], 0x80);  // the reset vector: 0x8000
    EXPECT_EQ(main[0x7FFF], 0x00);
    const std::vector<std::pair<std::string, std::size_t>> zeroFiles = {
        {"gg1.bin", 0x4000},  {"gg4.bin", 0x4000},  {"gg5.bin", 0x8000},  {"gg6.bin", 0x4000},
        {"gg7.bin", 0x4000},  {"gg8.bin", 0x4000},  {"gg9.bin", 0x4000},  {"gg10.bin", 0x4000},
        {"gg11.bin", 0x4000}, {"gg12.bin", 0x4000}, {"gg13.bin", 0x4000}, {"gg14.bin", 0x4000},
        {"gg15.bin", 0x4000}, {"gg16.bin", 0x4000}, {"gg17.bin", 0x4000}, {"tbp24s10.14k", 0x100},
        {"63s141.2e", 0x100}, {"gg-pal10l8.bin", 0x2C},
    };
    for (const auto& [name, size] : zeroFiles) {
        EXPECT_EQ(kyrtest::readFile(set / name), Bytes(size, 0)) << name;
    }
    EXPECT_EQ(kyrtest::namesIn(set).size(), zeroFiles.size() + 2);

    Bytes tooLarge = module;
    tooLarge.resize(kyrarcade::ROM_BYTES, 0);
    kyrtest::writeFile(dir / "large.kyc", tooLarge);
    const kyrtest::RunResult refused = kyrtest::runProgram(KYRARCADE_EXE, {"--rom-set", "other", "large.kyc"}, dir.path());
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_FALSE(std::filesystem::exists(dir / "other"));
}

}  // namespace
