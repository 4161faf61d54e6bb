// SN76489: the PSG of the Genesis, the second chip of a GYM log. Three square
// tones and a noise voice, each with a 4-bit attenuation, written one byte at
// a time:
//
//   byte     bit 7   6   5   4   3   2   1   0
//   latch        1 [ voice ] V [ data, 4 bits ]   voice 0-2 tone, 3 noise; V: 1 attenuation, 0 tone
//   data         0   - [ data, 6 bits         ]   to the latched voice: a new attenuation (low 4
//                                                  bits), or tone period bits 4-9
//
// A latch byte's data is an attenuation or tone period bits 0-3. A tone of
// period N (10 bits) sounds at clock / (32 N). Attenuation 0 is loudest, 15 is
// off. The noise voice's register is its control: bits 0-1 the shift rate
// (clock / 512, / 1024, / 2048, or 3: tone 2's period), bit 2 white noise.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kyr {

// The Genesis PSG clock (the NTSC colour burst).
inline constexpr std::int64_t GENESIS_PSG_CLOCK = 3'579'545;

inline constexpr int PSG_TONE_VOICES = 3;
inline constexpr int PSG_VOICES = 4;
inline constexpr int PSG_NOISE_VOICE = 3;  // the SN76489's own voice number
inline constexpr int PSG_PERIOD_DIVIDER = 32;
inline constexpr int PSG_TONE_PERIOD_LIMIT = 0x400;  // ten bits
inline constexpr int PSG_SILENT_ATTENUATION = 15;

inline constexpr std::uint8_t PSG_LATCH_BIT = 0x80;
inline constexpr std::uint8_t PSG_ATTENUATION_BIT = 0x10;
inline constexpr int PSG_VOICE_SHIFT = 5;
inline constexpr int PSG_NOISE_RATE_MASK = 0x03;
inline constexpr int PSG_NOISE_RATE_FROM_TONE = 3;  // the noise follows tone 2

// The chip's registers as its writes leave them. `tone[PSG_NOISE_VOICE]` is
// the noise control. A new model holds `attenuation` for every voice: the
// chip's power-on state is not fixed, so each reader says what it assumes.
struct PsgRegisters {
    std::array<std::uint16_t, PSG_VOICES> tone{};
    std::array<std::uint8_t, PSG_VOICES> attenuation{};
    int latchedVoice = 0;
    bool latchedAttenuation = false;

    // Takes one byte as the chip does: a latch byte picks the voice and the
    // register and writes its low bits, a data byte writes the latched
    // register's attenuation or tone bits 4-9.
    constexpr void write(std::uint8_t data) {
        if (data & PSG_LATCH_BIT) {
            latchedVoice = (data >> PSG_VOICE_SHIFT) & 0x03;
            latchedAttenuation = (data & PSG_ATTENUATION_BIT) != 0;
        }
        const auto voice = static_cast<std::size_t>(latchedVoice);
        if (latchedAttenuation) {
            attenuation[voice] = data & 0x0F;
        } else if (data & PSG_LATCH_BIT) {
            tone[voice] = static_cast<std::uint16_t>((tone[voice] & ~0x000F) | (data & 0x0F));
        } else {
            tone[voice] = static_cast<std::uint16_t>((tone[voice] & 0x000F) | ((data & 0x3F) << 4));
        }
    }

    constexpr bool sounds(int voice) const {
        return attenuation[static_cast<std::size_t>(voice)] < PSG_SILENT_ATTENUATION;
    }
};

// Every voice at `level` (PSG_SILENT_ATTENUATION: all off).
constexpr PsgRegisters psgRegistersAt(std::uint8_t level) {
    PsgRegisters psg;
    psg.attenuation.fill(level);
    return psg;
}

}  // namespace kyr
