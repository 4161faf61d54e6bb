// Program-wide counters of kyrpak: zeroed once per run, summed over all six
// channels, printed as the statistics block.
#pragma once

#include <cstdint>
#include <string>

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
};

// The seven-line statistics block.
std::string formatStatistics(const Statistics& stats);

}  // namespace kyrpak
