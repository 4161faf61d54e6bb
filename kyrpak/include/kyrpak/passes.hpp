// The four passes that compile one FM channel of a KYR stream.  Each takes
// bytes and returns bytes; reports go to the console, counts to `stats`.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kyr/bytes.hpp"
#include "kyr/key_events.hpp"
#include "kyrpak/console.hpp"
#include "kyrpak/statistics.hpp"

namespace kyrpak {

using kyr::Bytes;

// Pass 1: the stream items (behind any header) to the uncompressed channel
// code of channel `channelIndex` (0..5), its key writes read through `keyRules`.
Bytes compileChannelEvents(std::span<const std::uint8_t> items, int channelIndex, Statistics& stats,
                           Console& console, kyr::KeyRules keyRules = {});

// Pass 2: frequency-only ops with an unchanged high byte and a small step
// become slide bytes.
Bytes slidePass(std::span<const std::uint8_t> code, Statistics& stats, Console& console);

// Pass 3: runs of at least 15 ops repeating an earlier run become repeat
// blocks.  The fast search; makes the same choices as the exhaustive one.
Bytes repeatBlockPass(std::span<const std::uint8_t> code, Statistics& stats, Console& console);
// The exhaustive search, kept as the reference the fast one is tested against.
Bytes repeatBlockPassExhaustive(std::span<const std::uint8_t> code, Statistics& stats, Console& console);

// Pass 4: ops of three bytes or more that stand earlier become references.
Bytes backReferencePass(std::span<const std::uint8_t> code, Statistics& stats, Console& console);
Bytes backReferencePassExhaustive(std::span<const std::uint8_t> code, Statistics& stats, Console& console);

}  // namespace kyrpak

namespace kyrpak {

// For a chip whose channel 3 plays each operator at its own frequency: pass
// 1's code of FM channel `channelIndex` with the channel's pair of that mode
// (0xA8 + chan low, 0xAC + chan high) written high byte first, as the chip
// latches it; a low byte without its high byte gets the high byte last
// written (all three pairs share the chip's latch).  An op that cannot take
// one more pair stays as it is.
Bytes latchOrderPass(std::span<const std::uint8_t> code, int channelIndex);

}  // namespace kyrpak
