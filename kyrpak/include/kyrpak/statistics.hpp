// Program-wide counters of kyrpak: zeroed once per run, summed over all six
// channels, printed as the statistics block; the key writes the module cannot
// hold as the stream has them are kept per channel for the summary line.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "kyr/key_events.hpp"
#include "kyr/ym_registers.hpp"

namespace kyrpak {

// A count per channel with the stream frame where each channel's count began.
struct ChannelTally {
    std::array<std::int64_t, kyr::CHANNEL_COUNT> counts{};
    std::array<std::int64_t, kyr::CHANNEL_COUNT> firstFrames{-1, -1, -1, -1, -1, -1};  // -1: none

    void add(int channel, std::int64_t frame);
    std::int64_t total() const;
};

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
    ChannelTally partialKeyMasks;     // key writes for some operators only
    ChannelTally partialNoteStarts;   // frames whose notes only partial masks start
    ChannelTally soundingRekeys;      // frames keying on a channel keyed on in full already
    ChannelTally cancelledKeyOns;     // frames keying a channel on and then off: a key-off only
    std::int32_t keyDupsKilled = 0;   // sounding re-keys that --no-rekey leaves out
};

// The seven-line statistics block.
std::string formatStatistics(const Statistics& stats);

// "ch 1: 500 from frame 40, ch 4: 8 from frame 1200"
std::string channelCountsText(std::span<const std::int64_t, kyr::CHANNEL_COUNT> counts,
                              std::span<const std::int64_t, kyr::CHANNEL_COUNT> firstFrames);

// "N partial key masks dropped (ch 1: 500 from frame 40, ch 4: 8 from frame
// 1200)", "... keyed on in full (...)"; with `noteStarts` notes that only
// partial masks start, what the rule made of those ("--partial-keys auto
// keeps them" where they were dropped); empty when there are no masks.
std::string partialKeyPhrase(std::span<const std::int64_t, kyr::CHANNEL_COUNT> counts,
                             std::span<const std::int64_t, kyr::CHANNEL_COUNT> firstFrames, kyr::PartialKeys rule,
                             std::int64_t noteStarts = 0);
// "N key-ons of sounding channels restart their notes (ch 2: 62 from frame
// 80); --no-rekey leaves them out", or "... left out (...)" under
// --no-rekey; empty for none.
std::string rekeyPhrase(const ChannelTally& soundingRekeys, bool rekeySounding);
// "N frames key a channel on and off: key-off only (ch 0: 15 from frame 3)";
// empty for none.
std::string cancelledKeyOnPhrase(const ChannelTally& cancelledKeyOns);

}  // namespace kyrpak
