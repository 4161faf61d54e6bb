// The sound ROM of an arcade board with a Z80 and two write-only YM2203s
// (MAME's `gng`): the board driver and the Z80 player from 0x0000, the module
// right behind them, zeros to the end of the 32 KiB.
//
//   0x0000  reset: interrupts off, SP at the top of the RAM, jump to the driver
//   0x0008  module slot: the module's address and size (words, low byte first)
//   0x0038  interrupt (IM 1): counts, nothing else
//   0x0048  the driver's code, then the player's (board_driver.s, kyrplay.s)
//   ....    the module, then zeros up to 0x7FFF
//
// RAM 0xC000..0xC7FF: the player's state at 0xC000, the driver's variables
// at 0xC100, the stack from 0xC7FF down. The chips are at 0xE000/0xE001 and
// 0xE002/0xE003 and cannot be read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kyr/bytes.hpp"

namespace kyrarcade {

// The board.
inline constexpr std::size_t ROM_BYTES = 0x8000;
inline constexpr std::uint16_t RAM_FIRST = 0xC000;
inline constexpr std::uint16_t RAM_LAST = 0xC7FF;
inline constexpr std::uint16_t CHIP0_ADDRESS = 0xE000;
inline constexpr std::uint16_t CHIP0_DATA = 0xE001;
inline constexpr std::uint16_t CHIP1_ADDRESS = 0xE002;
inline constexpr std::uint16_t CHIP1_DATA = 0xE003;
inline constexpr std::uint32_t CPU_HZ = 3'000'000;
inline constexpr std::uint32_t CHIP_HZ = 1'500'000;
inline constexpr std::uint32_t INTERRUPTS_PER_FRAME = 4;

// The driver's layout (z80/arcade/CMakeLists.txt gives it to both).
inline constexpr std::uint16_t MODULE_SLOT = KYRARCADE_MODULE_SLOT;
inline constexpr std::uint32_t INTERRUPTS_PER_TICK = KYRARCADE_INTERRUPTS_PER_TICK;
// The driver's variables, for whoever watches it run.
inline constexpr std::uint16_t IRQ_COUNT = KYRARCADE_VARIABLES + 0;     // interrupts taken, wrapping
inline constexpr std::uint16_t TICKS = KYRARCADE_VARIABLES + 2;         // ticks played (word)
inline constexpr std::uint16_t START_STATUS = KYRARCADE_VARIABLES + 4;  // the player's status, 0xFF while booting
inline constexpr std::uint8_t STATUS_BOOTING = 0xFF;

// The board driver and the player, linked from 0x0000.
std::span<const std::uint8_t> soundCode();

enum class RomError { none, notModule, damagedModule, codeOverlapsSlot, doesNotFit };

std::string_view romErrorMessage(RomError error);

struct SoundRom {
    kyr::Bytes image;  // ROM_BYTES when built, empty on an error
    std::size_t codeBytes = 0;
    std::size_t moduleBytes = 0;
    std::uint16_t moduleAddress = 0;
    // Bytes behind the module, left for a game's own sound code and data;
    // negative: by how much the module is too large.
    std::ptrdiff_t freeBytes = 0;
    RomError error = RomError::none;
    std::string damage;  // damagedModule: the first fault found

    bool ok() const { return error == RomError::none; }
};

// `code` is the driver and player image from 0x0000 (soundCode(), or another
// build of them); `module` must be a module whose layout a player reads and
// whose six channel codes pass the channel walk (the player's load-time check,
// done here once instead of at every power-on), and it must fit behind the code.
SoundRom buildSoundRom(std::span<const std::uint8_t> code, std::span<const std::uint8_t> module);

// A sound ROM of this driver: ROM_BYTES long, starting with the driver's
// reset code (the bytes before the module slot).  Such a ROM may read as a
// stream without header, so kyrarcade tells its own output this way.
bool isSoundRom(std::span<const std::uint8_t> code, std::span<const std::uint8_t> file);

// The board's whole ROM set as MAME's `gng` loads it from ROM_SET_FOLDER
// inside its -rompath: the sound ROM as gg2.bin; gg3.bin, the 6809's
// 0x8000..0xFFFF, holding a seven-byte main program at 0x8000 (LDA #1,
// STA $3D01, BRA *: it lets the sound CPU out of reset) and the reset vector;
// every other file of the set zero-filled at its size (MAME warns about their
// checksums and runs). Every byte is the project's own or zero.
inline constexpr std::string_view ROM_SET_FOLDER = "gng";
struct RomSetFile {
    std::string name;
    kyr::Bytes bytes;
};
std::vector<RomSetFile> romSet(std::span<const std::uint8_t> soundRom);

}  // namespace kyrarcade
