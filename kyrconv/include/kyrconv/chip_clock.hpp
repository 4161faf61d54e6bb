// Pitch at the user's chip clock.  By default the converter rescales every
// F-number by 17/16 and copies the PSG periods; with a target clock it
// instead keeps every note at the pitch the Genesis played it, as nearly as
// a YM2203 at that clock can:
//
//   YM2612 (Genesis, 7,670,453 Hz):  note = F * 2^(block-1) * clock / (144 * 2^20)
//   YM2203 (prescaler 1/6):          note = F * 2^(block-1) * clock / ( 72 * 2^20)
//   SN76489 (3,579,545 Hz):          tone = clock / (32 * N)
//
// so an F-number scales by 7,670,453 / (2 * HZ) at the same block, and the
// SSG, which at equal clocks plays a period at the PSG's pitch, takes the
// PSG's periods times HZ / 3,579,545.  All arithmetic is integer and rounds
// to nearest, so results do not depend on the platform.
#pragma once

#include <cstdint>

#include "kyr/sn76489.hpp"
#include "kyr/target_clock.hpp"
#include "kyr/ym_registers.hpp"

namespace kyrconv {

using kyr::GENESIS_FM_CLOCK;
using kyr::GENESIS_PSG_CLOCK;
using kyr::TargetClock;

inline constexpr int MAX_SSG_TONE_PERIOD = 0x0FFF;  // 12 bits over registers fine and coarse
inline constexpr int MAX_SSG_NOISE_PERIOD = 0x1F;   // register 0x06 holds 5 bits

struct ClockedFrequency {
    int block = 0;    // 0..7
    int fnumber = 0;  // 0..2047
};

// The block and F-number that play YM2612 (block, fnumber) at the YM2203
// clock: the F-number rounded to nearest at the same block, moved one block
// up (halved) while it would not fit 11 bits; at block 7 the highest pitch
// the chip holds, 2047.
ClockedFrequency frequencyForClock(int block, int fnumber, TargetClock clock);

// A PSG tone or noise period at the SSG of the target clock, rounded to
// nearest and capped at `maxPeriod`.
int ssgPeriodForClock(int psgPeriod, TargetClock clock, int maxPeriod);

}  // namespace kyrconv
