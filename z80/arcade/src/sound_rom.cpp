/*
 * Lays out a sound ROM image with the player code at offset 0 and the module right behind it. At
 * MODULE_SLOT, two little-endian words give the module's address and its length, and zeros fill
 * the rest up to ROM_BYTES. buildSoundRom makes its checks in a fixed order and stops at the first
 * failure; moduleDamage parses the module and walks every channel's code. isSoundRom recognises an
 * earlier image by its exact size and by the code bytes before the slot. romSet puts an image
 * together with a main-CPU program and zero-filled files to form the board's set.
 */
#include "kyrarcade/sound_rom.hpp"

#include <algorithm>

#include "kyr/channel_walk.hpp"
#include "kyr/input_kind.hpp"
#include "kyrplayer/module_file.hpp"

namespace kyrarcade {
namespace {

// The first reason a player would refuse `module`, or "".
std::string moduleDamage(std::span<const std::uint8_t> module) {
    const kyrplayer::ModuleFile file = kyrplayer::readModule(module);
    if (!file.ok()) return file.errors.front();
    // The first channel whose code fails to expand is named by its index, for example "channel 3:
    // ..." followed by the walk's message.
    for (int c = 0; c < kyr::CHANNEL_COUNT; ++c) {
        const kyr::Expansion walk = kyr::expandChannelCode(file.channelCode(c));
        if (!walk.ok()) return "channel " + std::to_string(c) + ": " + std::string(kyr::expandErrorMessage(walk.error));
    }
    return "";
}

}  // namespace

std::string_view romErrorMessage(RomError error) {
    switch (error) {
        case RomError::none: return "built";
        case RomError::notModule: return "not a module";
        case RomError::damagedModule: return "a damaged module";
        case RomError::codeOverlapsSlot: return "the sound code does not leave the module slot free";
        case RomError::doesNotFit: return "the module does not fit in the 32 KiB sound ROM behind the player";
    }
    // Reached only for a value outside the enumerators listed above.
    return "unknown error";
}

// Only the bytes before MODULE_SLOT are compared, because the slot's words differ from one module
// to the next.
bool isSoundRom(std::span<const std::uint8_t> code, std::span<const std::uint8_t> file) {
    return file.size() == ROM_BYTES && code.size() >= MODULE_SLOT &&
           std::equal(code.begin(), code.begin() + MODULE_SLOT, file.begin());
}

SoundRom buildSoundRom(std::span<const std::uint8_t> code, std::span<const std::uint8_t> module) {
    SoundRom rom;
    rom.codeBytes = code.size();
    rom.moduleBytes = module.size();
    // The module starts right behind the code. The clamp keeps the address within the ROM even
    // when the code is too long.
    rom.moduleAddress = static_cast<std::uint16_t>(std::min(code.size(), ROM_BYTES));
    // The sum is signed, so overflow shows as a negative value. For example, 3000 bytes of code
    // and a 29000-byte module leave 768 bytes free.
    rom.freeBytes = static_cast<std::ptrdiff_t>(ROM_BYTES) - static_cast<std::ptrdiff_t>(code.size()) -
                    static_cast<std::ptrdiff_t>(module.size());
    // The slot must hold zeros in the image: the builder's words go there.
    const bool slotFree = code.size() >= MODULE_SLOT + 4u &&
                          std::all_of(code.begin() + MODULE_SLOT, code.begin() + MODULE_SLOT + 4, [](auto b) { return b == 0; });
    // Because the checks stop at the first failure, the damage walk runs only on a module that
    // fits, and rom.damage stays empty for every other error.
    if (!slotFree) {
        rom.error = RomError::codeOverlapsSlot;
    } else if (kyr::detectInputKind(module) != kyr::InputKind::module) {
        rom.error = RomError::notModule;
    } else if (rom.freeBytes < 0) {
        rom.error = RomError::doesNotFit;
    } else if (rom.damage = moduleDamage(module); !rom.damage.empty()) {
        rom.error = RomError::damagedModule;
    }
    if (!rom.ok()) return rom;

    // Zero-filling the image also gives the zeros after the module and the zeroed slot that
    // putWord then overwrites.
    rom.image.assign(ROM_BYTES, 0);
    std::copy(code.begin(), code.end(), rom.image.begin());
    std::copy(module.begin(), module.end(), rom.image.begin() + rom.moduleAddress);
    // The low byte goes first. For example, 0x0F80 is stored as 0x80 and then 0x0F.
    const auto putWord = [&](std::size_t at, std::size_t value) {
        rom.image[at] = static_cast<std::uint8_t>(value & 0xFF);
        rom.image[at + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    putWord(MODULE_SLOT, rom.moduleAddress);
    // Passing the fit check keeps the size at or below 32 KiB, so it fits in the 16-bit word.
    putWord(MODULE_SLOT + 2, module.size());
    return rom;
}

}  // namespace kyrarcade

namespace kyrarcade {

std::vector<RomSetFile> romSet(std::span<const std::uint8_t> soundRom) {
    // The files of the set and their sizes, as MAME's gng driver names them.
    struct SetFile {
        const char* name;
        std::size_t bytes;
    };
    // All files except gg2.bin and gg3.bin are written as zeros of these sizes, from 0x4000 down
    // to 0x2C bytes.
    static constexpr SetFile ZERO_FILES[] = {
        {"gg4.bin", 0x4000},  {"gg5.bin", 0x8000},  {"gg1.bin", 0x4000},           {"gg11.bin", 0x4000},
        {"gg10.bin", 0x4000}, {"gg9.bin", 0x4000},  {"gg8.bin", 0x4000},           {"gg7.bin", 0x4000},
        {"gg6.bin", 0x4000},  {"gg17.bin", 0x4000}, {"gg16.bin", 0x4000},          {"gg15.bin", 0x4000},
        {"gg14.bin", 0x4000}, {"gg13.bin", 0x4000}, {"gg12.bin", 0x4000},          {"tbp24s10.14k", 0x100},
        {"63s141.2e", 0x100}, {"gg-pal10l8.bin", 0x2C},
    };
    // The main CPU's program at 0x8000: LDA #1, STA $3D01 (the sound CPU's
    // reset line released), BRA *; the reset vector at 0xFFFE points at it.
    constexpr std::size_t MAIN_ROM_BYTES = 0x8000;
    static constexpr std::uint8_t MAIN_PROGRAM[] = {0x86, 0x01, 0xB7, 0x3D, 0x01, 0x20, 0xFE};
    kyr::Bytes main(MAIN_ROM_BYTES, 0);
    std::copy(std::begin(MAIN_PROGRAM), std::end(MAIN_PROGRAM), main.begin());
    // The vector is stored high byte first: 0x80 then 0x00 gives 0x8000, where the program sits at
    // the start of this ROM.
    main[MAIN_ROM_BYTES - 2] = 0x80;
    main[MAIN_ROM_BYTES - 1] = 0x00;

    std::vector<RomSetFile> files;
    // gg2.bin comes first, so writeRomSet commits the sound ROM before any other file.
    files.push_back({"gg2.bin", kyr::Bytes(soundRom.begin(), soundRom.end())});
    files.push_back({"gg3.bin", std::move(main)});
    for (const SetFile& file : ZERO_FILES) files.push_back({file.name, kyr::Bytes(file.bytes, 0)});
    return files;
}

}  // namespace kyrarcade
