// Small modules that show each thing the target player must get right, shared
// by the host and the Z80 tests.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "player_support.hpp"

namespace targettest {

struct ModuleFixture {
    std::string name;
    Bytes module;
};

// Modules the reference player replays without error: every op, loop marks
// inside repeat blocks and behind references, channels of different lengths.
std::vector<ModuleFixture> playableFixtures();

// The "every op" module: a frame op of each key field, frequency pairs,
// slides up and down, a wait, all three back-pointers.
Bytes everyOpModule();

// The heaviest tick a module can ask for: on every channel as many loop
// marks as a tick takes without falling silent (KYRPLAY_MAX_STEPS - 1), the
// longest frame by writes, and an end that goes round into it. Its slowest
// tick is the player's bound per tick.
inline constexpr int HEAVIEST_TICK_STEPS = 15;
Bytes heaviestTickModule();

}  // namespace targettest
