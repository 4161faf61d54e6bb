// kyrpak's compilation in memory: the four passes of every channel in the
// driver's order and the module assembled from them, with the console text
// collected.  For programs that build modules without files (kyr build) and
// for tests; the bytes are those kyrpak writes for the same stream.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kyr/key_events.hpp"
#include "kyrpak/module.hpp"
#include "kyrpak/statistics.hpp"

namespace kyrpak {

// A channel that would start beyond the last offset a module can hold.
struct ModuleOverflow {
    int channel = 0;             // the first channel that does not fit
    std::int64_t start = 0;      // where it would start
    std::int64_t bytesOver = 0;  // start - MAX_CHANNEL_OFFSET
};

enum class CompileError {
    none,
    streamTooShort,         // fewer than the four bytes of the header check
    unterminatedHeader,     // "KYRD" whose strings run to the end of the file
    moduleTooLarge,         // see `overflow`
};

struct ModuleCompilation {
    CompileError error = CompileError::none;
    std::vector<std::uint8_t> module;
    std::array<std::int32_t, CHANNEL_COUNT> channelSizes{};
    // Bytes of each voice code (0: none) and of the extension table with
    // them; 0 for a module without extension.
    std::array<std::int32_t, kyr::VOICE_SLOTS> voiceSizes{};
    std::int32_t extensionBytes = 0;
    std::int32_t streamBytes = 0;  // items behind the header, the "IN size" of every channel
    Statistics stats;
    // kyrpak's console from the first channel line to the statistics block.
    std::string console;
    std::optional<ModuleOverflow> overflow;

    bool ok() const { return error == CompileError::none; }
};

struct CompileOptions {
    bool best = false;  // each channel's final code is bestChannelCode's (kyrpak --best)
    kyr::KeyRules keyRules;  // --partial-keys, --no-rekey
    // The extended module (kyrpak --ssg, kyr build): the voices of a stream
    // that plays the SSG, and these channel-3 modes; a stream without SSG
    // writes and without a mode gives kyrpak's module.
    bool ssg = false;
    std::array<std::uint8_t, kyr::CHIP_COUNT> channel3Modes{};
};

ModuleCompilation compileModule(std::span<const std::uint8_t> stream, const CompileOptions& options = {});

}  // namespace kyrpak
