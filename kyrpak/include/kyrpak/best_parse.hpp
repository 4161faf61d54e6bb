// The smallest channel code kyrpak can find for one channel (`--best`).
//
// Input is the slide pass's code: literal ops only (frame ops, slide bytes,
// waits, loop marks), ended by the end mark.  Output is channel code in the
// op set and under the replay rules of what passes 3 and 4 write:
//
//   - it expands (expandChannelCode) to exactly the input's ops, so every
//     slide byte follows the same frequency as before;
//   - a short or long reference points at a literal op of 3 bytes or more;
//   - a repeat block replays 2..255 literal ops and references, never a
//     block and never the end mark;
//   - every distance lies within its op's reach;
//   - the end mark is the last byte.
//
// The choices are made by cost over the whole channel: a shortest path over
// the op positions whose edges are a literal op, a reference to an earlier
// literal copy, or a repeat block replaying an earlier run that the path
// itself wrote as literal ops and references.  The path is searched again
// for a few rounds, each weighing what the blocks of the last one spoiled
// (see best_parse.cpp).
//
// Bound: per op position and round, at most `runsPerGram` earlier runs per
// gram length, `runLocates` of them followed back along the path
// (O(log ops) each), `referenceLocates` earlier copies for a reference, and
// `compareBudget` op ids compared (fewer locates beyond `largeChannelOps`
// ops).  Rounds stop after `patience` rounds
// without a smaller code, after `maxRounds`, and once rounds times ops would
// pass `roundWork`; a channel of more than `maxOps` ops is not parsed.  So
// time is O(min(rounds · ops, roundWork) · log ops) for any input, and memory
// is about 80 bytes per op (at most `maxOps` ops).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "kyrpak/console.hpp"
#include "kyrpak/passes.hpp"
#include "kyrpak/statistics.hpp"

namespace kyrpak {

struct BestParseLimits {
    std::array<int, 3> runsPerGram = {64, 64, 64};  // earlier runs tried per gram of 2, 8 and 32 ops
    int runLocates = 16;                            // runs per position followed back along the path
    int referenceLocates = 8;                       // earlier copies per position tried for a reference
    int compareBudget = 2048;                       // op ids compared per position
    int maxRounds = 30;
    int patience = 5;                   // rounds without a smaller code before stopping
    std::int64_t roundWork = 1 << 21;   // rounds times ops, at most (one round always runs)
    std::int64_t maxOps = 1 << 21;      // larger channels keep the code of passes 3 and 4
    // Channels of more ops follow fewer runs and copies back, which keeps
    // their few rounds fast (and, with fewer short blocks to spoil long
    // runs, a single round does better).
    std::int64_t largeChannelOps = 1 << 18;
    int largeRunLocates = 2;
    int largeReferenceLocates = 4;
};

// The code of the parse alone, with what its blocks and references save
// against the input's size.
struct ParsedCode {
    Bytes code;
    std::int32_t blockEconomy = 0;
    std::int32_t referenceEconomy = 0;
    int rounds = 0;  // rounds searched
};

// The cost-based parse of plain channel code `slid`; nothing when `slid` is
// not plain channel code (a back-pointing op, an op cut short, no end mark
// or one before the end) or has more than `limits.maxOps` ops.  Never reads
// outside `slid`.
std::optional<ParsedCode> parseChannelCode(std::span<const std::uint8_t> slid, const BestParseLimits& limits = {});

struct BestChannelCode {
    Bytes code;                         // the channel's final code
    std::int32_t blockEconomy = 0;      // bytes its repeat blocks save, as pass3Economy counts them
    std::int32_t referenceEconomy = 0;  // bytes its references save, as pass4Economy counts them
    bool fromDefaultPasses = false;     // passes 3 and 4 did at least as well; `code` is theirs
};

// The final code of one channel under `--best`: the parse's code when it is
// smaller than what passes 3 and 4 write for `slid`, else theirs, so it is
// never larger.  Adds the two economies of the code returned to
// `stats.pass3Economy` and `stats.pass4Economy`.  `console` receives what
// passes 3 and 4 print for `slid` when it is not plain code (nothing for code
// from the slide pass).
//
// For the driver's size line: pass 3's size is slid.size() - blockEconomy,
// pass 4's size is code.size() (= pass 3's size - referenceEconomy).
BestChannelCode bestChannelCode(std::span<const std::uint8_t> slid, Statistics& stats, Console& console,
                                const BestParseLimits& limits = {});

}  // namespace kyrpak
