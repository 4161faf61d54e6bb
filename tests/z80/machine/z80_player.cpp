/*
 * Loads a player image into a Z80Machine and drives the player's API through its jump-table
 * entries. The constructor parses the Intel HEX file, builds the machine with reads allowed in the
 * image and the RAM and writes only in the RAM, then loads the image unless it reaches
 * MODULE_ADDRESS. loadModule copies a module in and widens the readable ranges to cover it. Each
 * API call runs one entry through call() with a fixed cycle limit and takes its result from A (the
 * high byte of AF) or from DE.
 */
#include "z80_player.hpp"

#include <fstream>
#include <sstream>

namespace z80machine {

namespace {

// A file that cannot be opened becomes an image with its error set, so the constructor reports it
// through error() and does not throw.
MemoryImage readImage(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        MemoryImage image;
        image.error = "cannot read " + path.string();
        return image;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return readIntelHex(text.str());
}

constexpr std::uint16_t CODE_ADDRESS = 0x0100;
constexpr std::uint64_t CALL_CYCLE_LIMIT = 400'000'000;  // 100 s at 4 MHz: a check of a large module

}  // namespace

std::filesystem::path playerImagePath(const std::string& variant) {
    return std::filesystem::path(Z80_IMAGE_DIR) / variant / (variant + ".ihx");
}

// The module's range is left out here; loadModule adds it once the module's size is known.
MachineConfig Z80Player::withRanges(MachineConfig config, const MemoryImage& image) const {
    config.readable = {image.extent(), {RAM_ADDRESS, 0xFFFF}};
    config.writable = {{RAM_ADDRESS, 0xFFFF}};
    config.stackTop = 0x0000;
    config.returnAddress = 0xFFFF;
    return config;
}

Z80Player::Z80Player(MachineConfig config, const std::filesystem::path& image)
    : image_(readImage(image)), machine_(withRanges(std::move(config), image_)) {
    if (!image_.ok()) {
        error_ = image.string() + ": " + image_.error;
        return;
    }
    // Any image byte at 0x2000 or above is refused, and the image is then never loaded.
    if (image_.extent().last >= MODULE_ADDRESS) {
        error_ = image.string() + ": the image reaches into the module's place";
        return;
    }
    machine_.load(image_);
    // For example, an image ending at 0x12FF gives 0x1300 - 0x0100 = 0x1200 code bytes.
    codeBytes_ = image_.extent().last + 1u - CODE_ADDRESS;
}

bool Z80Player::loadModule(std::span<const std::uint8_t> module) {
    if (module.empty() || module.size() > MAX_MODULE_SIZE) return false;
    machine_.load(MODULE_ADDRESS, module);
    moduleSize_ = static_cast<std::uint16_t>(module.size());
    MachineConfig config = machine_.config();
    // This list replaces the readable ranges as a whole, so a second loadModule drops the first
    // module's range.
    config.readable = {image_.extent(), {MODULE_ADDRESS, static_cast<std::uint16_t>(MODULE_ADDRESS + moduleSize_ - 1)},
                       {RAM_ADDRESS, 0xFFFF}};
    machine_.setAccessRanges(config.readable, config.writable);
    return true;
}

CallResult Z80Player::callEntry(std::uint16_t entry, Registers registers) {
    return machine_.call(entry, registers, CALL_CYCLE_LIMIT);
}

std::uint8_t Z80Player::check() {
    // The player takes the module's length in DE and its address in HL, and answers in A.
    return static_cast<std::uint8_t>(callEntry(ENTRY_CHECK, {.de = moduleSize_, .hl = MODULE_ADDRESS}).registers.af >> 8);
}

std::uint8_t Z80Player::start() {
    return static_cast<std::uint8_t>(callEntry(ENTRY_START, {.de = moduleSize_, .hl = MODULE_ADDRESS}).registers.af >> 8);
}

CallResult Z80Player::tick() { return callEntry(ENTRY_TICK); }
CallResult Z80Player::stop() { return callEntry(ENTRY_STOP); }
bool Z80Player::ended() { return (callEntry(ENTRY_ENDED).registers.af >> 8) != 0; }
std::uint16_t Z80Player::loops() { return callEntry(ENTRY_LOOPS).registers.de; }
std::uint16_t Z80Player::stateSize() { return callEntry(ENTRY_STATE_SIZE).registers.de; }

}  // namespace z80machine
