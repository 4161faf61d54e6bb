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
    return "unknown error";
}

bool isSoundRom(std::span<const std::uint8_t> code, std::span<const std::uint8_t> file) {
    return file.size() == ROM_BYTES && code.size() >= MODULE_SLOT &&
           std::equal(code.begin(), code.begin() + MODULE_SLOT, file.begin());
}

SoundRom buildSoundRom(std::span<const std::uint8_t> code, std::span<const std::uint8_t> module) {
    SoundRom rom;
    rom.codeBytes = code.size();
    rom.moduleBytes = module.size();
    rom.moduleAddress = static_cast<std::uint16_t>(std::min(code.size(), ROM_BYTES));
    rom.freeBytes = static_cast<std::ptrdiff_t>(ROM_BYTES) - static_cast<std::ptrdiff_t>(code.size()) -
                    static_cast<std::ptrdiff_t>(module.size());
    // The slot must hold zeros in the image: the builder's words go there.
    const bool slotFree = code.size() >= MODULE_SLOT + 4u &&
                          std::all_of(code.begin() + MODULE_SLOT, code.begin() + MODULE_SLOT + 4, [](auto b) { return b == 0; });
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

    rom.image.assign(ROM_BYTES, 0);
    std::copy(code.begin(), code.end(), rom.image.begin());
    std::copy(module.begin(), module.end(), rom.image.begin() + rom.moduleAddress);
    const auto putWord = [&](std::size_t at, std::size_t value) {
        rom.image[at] = static_cast<std::uint8_t>(value & 0xFF);
        rom.image[at + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    putWord(MODULE_SLOT, rom.moduleAddress);
    putWord(MODULE_SLOT + 2, module.size());
    return rom;
}

}  // namespace kyrarcade
