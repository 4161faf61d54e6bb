// Program-wide counters of kyrpak: zeroed once per run, summed over all six
// channels, printed as the statistics block; the partial key masks are kept
// per channel for the summary line.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "kyr/key_events.hpp"
#include "kyr/ym_registers.hpp"

namespace kyrpak {

struct Statistics {
    std::int32_t dupsKilled = 0;      // register writes repeating the current value (every reading)
    std::int32_t keyOffs = 0;         // frames with a key-off and no key-on
    std::int32_t keyOns = 0;          // frames with a key-on
    std::int32_t tlWrites = 0;        // pairs of registers 0x40..0x4F put into ops
    std::int32_t regWrites = 0;       // pairs put into ops, frequency excluded
    std::int32_t freqWrites = 0;      // frequency pairs put into ops
    std::int32_t maxRegsWritten = 0;  // most register values in one op, frequency counting 2
    std::int32_t pass2Economy = 0;    // bytes saved by slides
    std::int32_t slides = 0;          // frequency ops shortened to a slide byte
    std::int32_t otherLowFreqs = 0;   // same-high-byte frequency ops whose step was too large
    std::int32_t pass3Economy = 0;    // bytes saved by repeat blocks
    std::int32_t pass4Economy = 0;    // bytes saved by references
    // Key writes for some operators only, per channel, and the stream frame of the first (-1: none).
    std::array<std::int64_t, kyr::CHANNEL_COUNT> partialKeyMasks{};
    std::array<std::int64_t, kyr::CHANNEL_COUNT> firstPartialKeyFrame{-1, -1, -1, -1, -1, -1};
    std::int64_t soundingRekeys = 0;  // key-ons of a channel already keyed on, without a key-off between
    std::int32_t keyDupsKilled = 0;   // of those, the ones --no-rekey leaves out
};

// The seven-line statistics block.
std::string formatStatistics(const Statistics& stats);

// "N partial key masks dropped (ch 1: 500 from frame 40, ch 4: 8 from frame
// 1200)", "... keyed on in full (...)"; empty when there are none.
std::string partialKeyPhrase(std::span<const std::int64_t, kyr::CHANNEL_COUNT> counts,
                             std::span<const std::int64_t, kyr::CHANNEL_COUNT> firstFrames, kyr::PartialKeys rule);
// "N key-ons of sounding channels left out" (--no-rekey); empty for none.
std::string rekeyPhrase(std::int64_t keyDupsKilled);

}  // namespace kyrpak
