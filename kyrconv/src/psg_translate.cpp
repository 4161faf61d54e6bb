/*
 * Plays the PSG model on the SSG registers once per frame. flushPsgFrame writes chip 0's tone
 * periods and levels, then chip 1's noise period and level, and closes the frame. Each register
 * goes through writeSsgRegister, which skips values the register image already holds.
 */
#include "kyrconv/psg_translate.hpp"

#include <algorithm>

#include "kyr/stream_format.hpp"

namespace kyrconv {

namespace {

constexpr int MAX_NOISE_PERIOD = 63;

// PSG attenuation runs opposite to SSG level: attenuation 0 gives level 15, and 15 gives 0.
int ssgLevel(std::uint8_t attenuation) { return kyr::SSG_MAX_LEVEL - attenuation; }

}  // namespace

int noiseBasePeriod(const kyr::PsgRegisters& psg) {
    static constexpr int FIXED_PERIODS[] = {0, 4, 8};
    const int rate = psg.tone[kyr::PSG_NOISE_VOICE] & kyr::PSG_NOISE_RATE_MASK;
    // The tone-driven rate uses half of tone 2's period: 200 gives 100, which noisePeriod caps to
    // 63.
    if (rate != kyr::PSG_NOISE_RATE_FROM_TONE) return FIXED_PERIODS[rate];
    return psg.tone[2] >> 1;
}

std::uint8_t noisePeriod(const kyr::PsgRegisters& psg) {
    return static_cast<std::uint8_t>(std::min<int>(noiseBasePeriod(psg), MAX_NOISE_PERIOD));
}

void writeSsgRegister(ConverterState& state, int chip, std::uint8_t reg, int value) {
    const int v = value & 0xFF;
    int& entry = state.registerImage[static_cast<std::size_t>(chip)][reg];
    // Entries start at NEVER_WRITTEN, -1, which no masked value equals, so the first write to each
    // register always goes out.
    if (entry == v) return;
    entry = v;
    state.stream.push_back(reg);
    state.stream.push_back(static_cast<std::uint8_t>(v));
}

void flushPsgFrame(ConverterState& state) {
    const kyr::PsgRegisters& psg = state.psg;
    if (state.currentChip == 1) state.stream.push_back(kyr::CHIP0_SELECT);
    for (int ch = 0; ch < kyr::PSG_TONE_VOICES; ++ch) {
        const auto fine = static_cast<std::uint8_t>(kyr::SSG_TONE_A_FINE + 2 * ch);
        int period = psg.tone[static_cast<std::size_t>(ch)];
        if (state.clock) period = ssgPeriodForClock(period, *state.clock, MAX_SSG_TONE_PERIOD);
        writeSsgRegister(state, 0, fine, period & 0xFF);
        // The period splits into fine and coarse bytes: 0x1C5 is written as 0xC5, then 0x01.
        writeSsgRegister(state, 0, static_cast<std::uint8_t>(fine + 1), period >> 8);
    }
    for (int ch = 0; ch < kyr::PSG_TONE_VOICES; ++ch) {
        writeSsgRegister(state, 0, static_cast<std::uint8_t>(kyr::SSG_LEVEL_A + ch),
                         ssgLevel(psg.attenuation[static_cast<std::size_t>(ch)]));
    }
    // The chip 1 select goes out every frame, even when neither noise register changes.
    state.stream.push_back(kyr::CHIP1_SELECT);
    // With a target clock the period is scaled and capped at the 5 bits the
    // register holds; without, it keeps the converter's historical cap of 63.
    writeSsgRegister(state, 1, kyr::SSG_NOISE_PERIOD,
                     state.clock ? ssgPeriodForClock(noiseBasePeriod(psg), *state.clock, MAX_SSG_NOISE_PERIOD)
                                 : noisePeriod(psg));
    writeSsgRegister(state, 1, kyr::PSG_NOISE_LEVEL, ssgLevel(psg.attenuation[kyr::PSG_NOISE_VOICE]) & 0x0F);
    state.stream.push_back(kyr::FRAME_END);
    // After FRAME_END the next frame's port-0 writes go out without a select, and a port-1 write
    // emits one.
    state.currentChip = 0;
}

}  // namespace kyrconv
