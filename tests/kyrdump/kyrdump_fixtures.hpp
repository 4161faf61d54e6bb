// Helpers of the kyrdump tests: modules compiled in-process by the kyrpak
// passes, generated KYR streams, and the music a channel code replays to.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace kyrdumptest {

using kyrtest::Bytes;

// The module kyrpak (with `best`, kyrpak --best) writes for `stream`.
Bytes compileModule(const Bytes& stream, bool best = false);

struct StreamShape {
    int frames = 300;
    bool header = false;
    int loopPoints = 1;       // placed at random frames after frame 0
    bool oddities = false;    // invalid bytes, bad key masks, 0xFB and 0xFC mid-stream, a cut last item
};

// A stream with music-like traffic on both chips: notes (key events with
// frequency steps small enough to slide), envelope and level changes, SSG
// writes, runs of empty frames, and phrases repeated often enough to give
// repeat blocks and references.
Bytes generateStream(std::uint32_t seed, const StreamShape& shape);

struct OpCounts {
    int frameOps = 0, slides = 0, waits = 0, loopMarks = 0, shortRefs = 0, longRefs = 0, repeats = 0;
};
// Op kinds over the six channel codes of a well-formed module.
OpCounts countOps(const Bytes& module);

// What a channel code replays to, frame by frame, as the chip sees it.
struct HeardFrame {
    int loopMarks = 0;
    bool keyOff = false;
    bool keyOn = false;
    std::array<std::int16_t, 256> registers{};  // -1 for never written
    bool operator==(const HeardFrame&) const = default;
};
struct ChannelMusic {
    std::vector<HeardFrame> frames;
    int trailingLoopMarks = 0;
    std::string error;  // empty when the replay reached the end mark
    bool operator==(const ChannelMusic&) const = default;
};
ChannelMusic channelMusic(const Bytes& module, int channel);

}  // namespace kyrdumptest
