#include "kyrconv/psg_translate.hpp"

#include <algorithm>

#include "kyr/stream_format.hpp"

namespace kyrconv {

namespace {

constexpr std::uint8_t PSG_LATCH_BIT = 0x80;
constexpr std::uint8_t PSG_VOLUME_BIT = 0x10;
constexpr int PSG_CHANNEL_SHIFT = 5;
constexpr std::uint16_t PSG_LOW_BITS = 0x000F;
constexpr std::uint8_t PSG_DATA_BITS = 0x3F;
constexpr int NOISE_RATE_MASK = 0x03;
constexpr int NOISE_RATE_FROM_TONE = 3;  // rate 3: the noise follows tone 2
constexpr int MAX_NOISE_PERIOD = 63;

int ssgLevel(std::uint8_t attenuation) { return kyr::SSG_MAX_LEVEL - attenuation; }

}  // namespace

void decodePsgByte(PsgState& psg, std::uint8_t data) {
    if (data & PSG_LATCH_BIT) {
        psg.latchedChannel = (data >> PSG_CHANNEL_SHIFT) & 0x03;
        psg.latchedIsVolume = (data & PSG_VOLUME_BIT) != 0;
    }
    const auto ch = static_cast<std::size_t>(psg.latchedChannel);
    if (psg.latchedIsVolume) {
        psg.psgAttenuation[ch] = data & 0x0F;
    } else if (data & PSG_LATCH_BIT) {
        psg.psgTone[ch] = static_cast<std::uint16_t>((psg.psgTone[ch] & ~PSG_LOW_BITS) | (data & 0x0F));
    } else {
        psg.psgTone[ch] = static_cast<std::uint16_t>((psg.psgTone[ch] & PSG_LOW_BITS) | ((data & PSG_DATA_BITS) << 4));
    }
}

int noiseBasePeriod(const PsgState& psg) {
    static constexpr int FIXED_PERIODS[] = {0, 4, 8};
    const int rate = psg.psgTone[PSG_NOISE] & NOISE_RATE_MASK;
    if (rate != NOISE_RATE_FROM_TONE) return FIXED_PERIODS[rate];
    return psg.psgTone[2] >> 1;
}

std::uint8_t noisePeriod(const PsgState& psg) {
    return static_cast<std::uint8_t>(std::min<int>(noiseBasePeriod(psg), MAX_NOISE_PERIOD));
}

void writeSsgRegister(ConverterState& state, int chip, std::uint8_t reg, int value) {
    const int v = value & 0xFF;
    int& entry = state.registerImage[static_cast<std::size_t>(chip)][reg];
    if (entry == v) return;
    entry = v;
    state.stream.push_back(reg);
    state.stream.push_back(static_cast<std::uint8_t>(v));
}

void flushPsgFrame(ConverterState& state) {
    const PsgState& psg = state.psg;
    if (state.currentChip == 1) state.stream.push_back(kyr::CHIP0_SELECT);
    for (int ch = 0; ch < 3; ++ch) {
        const auto fine = static_cast<std::uint8_t>(kyr::SSG_TONE_A_FINE + 2 * ch);
        int period = psg.psgTone[static_cast<std::size_t>(ch)];
        if (state.clock) period = ssgPeriodForClock(period, *state.clock, MAX_SSG_TONE_PERIOD);
        writeSsgRegister(state, 0, fine, period & 0xFF);
        writeSsgRegister(state, 0, static_cast<std::uint8_t>(fine + 1), period >> 8);
    }
    for (int ch = 0; ch < 3; ++ch) {
        writeSsgRegister(state, 0, static_cast<std::uint8_t>(kyr::SSG_LEVEL_A + ch),
                         ssgLevel(psg.psgAttenuation[static_cast<std::size_t>(ch)]));
    }
    state.stream.push_back(kyr::CHIP1_SELECT);
    // With a target clock the period is scaled and capped at the 5 bits the
    // register holds; without, it keeps the converter's historical cap of 63.
    writeSsgRegister(state, 1, kyr::SSG_NOISE_PERIOD,
                     state.clock ? ssgPeriodForClock(noiseBasePeriod(psg), *state.clock, MAX_SSG_NOISE_PERIOD)
                                 : noisePeriod(psg));
    writeSsgRegister(state, 1, kyr::PSG_NOISE_LEVEL, ssgLevel(psg.psgAttenuation[PSG_NOISE]) & 0x0F);
    state.stream.push_back(kyr::FRAME_END);
    state.currentChip = 0;
}

}  // namespace kyrconv
