// A player image on the Z80 test machine: the image (Intel HEX, as SDCC's
// linker writes it) begins with a jump table of the player's API, and the
// module sits where a cartridge or ROM would hold it.
//
//   0x0000  jump table: check, start, tick, stop, ended, loops, state size
//           (one `jp` every three bytes; registers as in z80/crt.s)
//   0x0100  player code
//   0x2000  the module (MODULE_ADDRESS), up to the RAM
//   0xF000  RAM: the player's state, then the stack down from 0xFFFF
//
// Reads outside the image, the module and the RAM, and writes outside the
// RAM, are traps: a player that reads past the module is caught there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "z80_machine.hpp"

namespace z80machine {

inline constexpr std::uint16_t ENTRY_CHECK = 0x0000;
inline constexpr std::uint16_t ENTRY_START = 0x0003;
inline constexpr std::uint16_t ENTRY_TICK = 0x0006;
inline constexpr std::uint16_t ENTRY_STOP = 0x0009;
inline constexpr std::uint16_t ENTRY_ENDED = 0x000C;
inline constexpr std::uint16_t ENTRY_LOOPS = 0x000F;
inline constexpr std::uint16_t ENTRY_STATE_SIZE = 0x0012;
inline constexpr std::uint16_t MODULE_ADDRESS = 0x2000;
inline constexpr std::uint16_t RAM_ADDRESS = 0xF000;
inline constexpr std::size_t MAX_MODULE_SIZE = RAM_ADDRESS - MODULE_ADDRESS;

// The SDCC-built images of the C player (tests/z80/machine/CMakeLists.txt).
std::filesystem::path playerImagePath(const std::string& variant);

class Z80Player {
public:
    // `config` gives the clocks and the wiring; the access ranges are set here.
    Z80Player(MachineConfig config, const std::filesystem::path& image);

    // Empty when the image loaded and the module fits.
    const std::string& error() const { return error_; }
    // Places the module at MODULE_ADDRESS; false when it does not fit.
    bool loadModule(std::span<const std::uint8_t> module);

    std::uint8_t check();
    std::uint8_t start();
    CallResult tick();
    CallResult stop();
    bool ended();
    std::uint16_t loops();
    std::uint16_t stateSize();
    // Code bytes of the image from 0x0100 on (the jump table left out).
    std::size_t codeBytes() const { return codeBytes_; }

    Z80Machine& machine() { return machine_; }

private:
    MachineConfig withRanges(MachineConfig config, const MemoryImage& image) const;
    CallResult callEntry(std::uint16_t entry, Registers registers = {});

    MemoryImage image_;
    Z80Machine machine_;
    std::uint16_t moduleSize_ = 0;
    std::size_t codeBytes_ = 0;
    std::string error_;
};

}  // namespace z80machine
