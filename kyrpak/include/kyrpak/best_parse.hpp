// The smallest channel code kyrpak can find for one channel (`--best`).
//
// Input is the slide pass's code: literal ops only (frame ops, slide bytes,
// waits, loop marks), ended by the end mark.  Output is channel code in the
// same op set and under the same replay rules as passes 3 and 4 write:
//
//   - it expands (expandChannelCode) to exactly the input's ops;
//   - a short or long reference points at a literal op of 3 bytes or more;
//   - a repeat block replays 1..255 literal ops and references, never a block;
//   - every distance lies within its op's reach;
//   - the end mark is the last byte, and is never replayed through a block.
//
// The choices are made by cost over the whole channel: a shortest path over
// the op positions whose edges are a literal op, a reference to an earlier
// literal copy, or a repeat block of 2..255 ops replaying an earlier run that
// the path itself left as literal ops and references.  The result is never
// larger than what passes 3 and 4 write for the same input; when they do at
// least as well, their code is returned unchanged.
//
// Bound: every op position looks at most `maxCandidates` earlier runs and
// compares at most `compareBudget` op ids against them, so the work is linear
// in the number of ops for any input (a few passes of O(ops · candidates ·
// log ops)), and memory is a few dozen bytes per op.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "kyrpak/console.hpp"
#include "kyrpak/passes.hpp"
#include "kyrpak/statistics.hpp"

namespace kyrpak {

struct BestParseOptions {
    int maxCandidates = 64;    // earlier copies tried per op for a reference
    std::array<int, 3> runsPerGram = {32, 16, 16};  // earlier runs tried per op, by gram 2, 8, 32
    int compareBudget = 4096;  // op ids compared per op position, over all runs tried
    int minBlockOps = 2;
    int rounds = 20;
    int minGain = 2;
    int penaltyStep = 2;  // sixteenths
    bool forceParse = false;
    std::uint64_t seed = 0;
    int noise = 0;
};

struct BestChannelCode {
    Bytes code;                         // the final channel code
    std::int32_t blockEconomy = 0;      // bytes the repeat blocks save (fed to pass3Economy)
    std::int32_t referenceEconomy = 0;  // bytes the references save (fed to pass4Economy)
    bool fromDefaultPasses = false;     // passes 3 and 4 did at least as well; `code` is theirs
};

// `slid` is the slide pass's output for one channel.  Adds the economies of
// the code it returns to `stats`; the console receives what passes 3 and 4
// print for the same input (nothing, for code from the slide pass).  Input
// that is not plain channel code is handed to passes 3 and 4 alone.
BestChannelCode bestChannelCode(std::span<const std::uint8_t> slid, Statistics& stats, Console& console,
                                const BestParseOptions& options = {});

}  // namespace kyrpak
