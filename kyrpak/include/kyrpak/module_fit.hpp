// A stream whose module outgrows the 16-bit channel offsets: by how much,
// and how much of the song does fit, found by compiling its beginnings.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kyrpak/module_compiler.hpp"

namespace kyrpak {

struct ModuleFit {
    int firstChannelBeyond = 0;    // the first channel (0-5) that would start beyond the offsets' reach; 6: the SSG voices
    std::int64_t lastChannelOver = 0;  // how far the last channel would start beyond it: the bytes to lose
    std::int64_t fittingFrames = 0;    // the longest beginning, in whole frames, whose module fits
    std::int64_t frames = 0;           // the whole stream's frames
    // Without --best: whether --best makes the whole song fit, and its module's size then.
    std::optional<bool> bestFits;
    std::optional<std::int64_t> bestModuleBytes;
    // With the SSG voices: whether the module without them (--fm-only) fits, and its size then.
    std::optional<bool> fmOnlyFits;
    std::optional<std::int64_t> fmOnlyModuleBytes;
};

// The stream's first frames that end at or before `frames` (a run of empty
// frames is kept whole or left out), ended by STREAM_END; the header stays.
std::vector<std::uint8_t> streamBeginning(std::span<const std::uint8_t> stream, std::int64_t frames);

// For a stream whose compilation under `options` failed with moduleTooLarge.
ModuleFit findModuleFit(std::span<const std::uint8_t> stream, const ModuleCompilation& failed,
                        const CompileOptions& options);

// One line for the user: the channels beyond the reach, the real overshoot,
// the time that fits, and what --best does.
std::string moduleFitText(const ModuleFit& fit);

}  // namespace kyrpak
