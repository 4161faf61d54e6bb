// The demo song as a VGM (YM2612 + SN76489) with its tags and a loop at the
// start of its second bar, as the project ships it in demo/demo.vgz.
#pragma once

#include <cstdint>
#include <vector>

#include "demo_song.hpp"
#include "kyrformats/gym_to_vgm.hpp"

namespace demo {

// GYM frame of the second bar: the setup frame, then one bar.
inline constexpr std::int64_t DEMO_LOOP_FRAME = 1 + FRAMES_PER_STEP * STEPS_PER_BAR;

inline kyrformats::GenesisVgmTags demoTags() {
    return {"KYR demo", "kyrconv test song", "KYR project", "Written by make_demo_vgz from the demo score"};
}

inline std::vector<std::uint8_t> makeDemoVgm() {
    return kyrformats::gymToVgm(makeDemoGym(), demoTags(), DEMO_LOOP_FRAME).vgm;
}

}  // namespace demo
