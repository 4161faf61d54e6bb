// SSG voices: the SSG part of a stream as an extended module carries it
// (the extension's layout: kyr/module_format.hpp).
//
//   voice  chip  period registers        level  period bits   what the stream plays on it
//   0      0     0x00 fine, 0x01 coarse   0x08   12            PSG tone 0
//   1      0     0x02 fine, 0x03 coarse   0x09   12            PSG tone 1
//   2      0     0x04 fine, 0x05 coarse   0x0A   12            PSG tone 2
//   3      1     0x06 noise period        0x09    5            PSG noise (on chip 1's B)
//   4      1     0x00 fine, 0x01 coarse   0x08   12            free (chip 1's A)
//   5      1     0x04 fine, 0x05 coarse   0x0A   12            free (chip 1's C)
//
// A voice's state is one 16-bit word, the voice word; its low byte holds
// what changes most often, so that a small step of it is a slide byte:
//
//   tone voice    high byte [ level 0-15 ][ period bits 8-11 ]   low byte [ period bits 0-7 ]
//   noise voice   high byte [ 0 0 0 ][ noise period 0-31     ]   low byte [ 0 0 0 0 ][ level ]
//
// The period is what the chip reads from the fine and coarse registers (5
// bits of the noise register); the level is a fixed level, 0 silent to 15
// loudest: bit 4 (the envelope mode) is no part of a voice.  Chosen by bytes
// on the corpus: a tone's vibrato and slides step its fine period, the
// noise's hi-hats step its level (README.md, "SSG voices").
//
// Voice code is channel code (kyr/channel_code.hpp) with one kind of frame op
// besides the empty one: 0x01, whose "frequency pair" is the voice word, high
// byte first; slide bytes step the word's low byte.  No key field, no
// register pairs.  Loop marks, waits, references and repeat blocks are the
// channel code's, at the FM channels' frames (docs/DESIGN.md, "Frame timing
// of the compiler"): module frame k + 1 plays the word the stream leaves
// after its frame k.
//
// What a player writes for a voice frame, on the voice's chip: after a frame
// op 0x01 the period registers (coarse, then fine; the noise voice only its
// period) and then the level; after a slide byte, which changes only the low
// byte, that byte's register alone: a tone's fine period, the noise's level.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kyr/stream_format.hpp"
#include "kyr/ym_registers.hpp"

namespace kyr {

// Six voice slots in a module's extension; the stream's SSG plan plays the
// first four.
inline constexpr int VOICE_SLOTS = 6;
inline constexpr int STREAM_VOICE_COUNT = 4;
inline constexpr int NOISE_VOICE = 3;

inline constexpr int NO_REGISTER = -1;
inline constexpr int TONE_PERIOD_BITS = 12;
inline constexpr int NOISE_PERIOD_BITS = 5;
inline constexpr int VOICE_LEVEL_MASK = 0x0F;

struct VoiceRegisters {
    int chip = 0;
    int periodFine = 0;
    int periodCoarse = NO_REGISTER;  // none for the noise voice
    int level = 0;
    int periodBits = TONE_PERIOD_BITS;
};

constexpr VoiceRegisters voiceRegisters(int voice) {
    if (voice < CHANNELS_PER_CHIP) {
        return {0, SSG_TONE_A_FINE + 2 * voice, SSG_TONE_A_FINE + 2 * voice + 1, SSG_LEVEL_A + voice, TONE_PERIOD_BITS};
    }
    if (voice == NOISE_VOICE) return {1, SSG_NOISE_PERIOD, NO_REGISTER, PSG_NOISE_LEVEL, NOISE_PERIOD_BITS};
    const int tone = voice == NOISE_VOICE + 1 ? 0 : 2;  // chip 1's A and C, around the noise's B
    return {1, SSG_TONE_A_FINE + 2 * tone, SSG_TONE_A_FINE + 2 * tone + 1, SSG_LEVEL_A + tone, TONE_PERIOD_BITS};
}

constexpr std::uint16_t voiceWord(int voice, int period, int level) {
    if (voice == NOISE_VOICE) {
        return static_cast<std::uint16_t>((period & ((1 << NOISE_PERIOD_BITS) - 1)) << 8 | (level & VOICE_LEVEL_MASK));
    }
    return static_cast<std::uint16_t>((level & VOICE_LEVEL_MASK) << TONE_PERIOD_BITS | (period & 0x0FFF));
}
constexpr int wordPeriod(int voice, std::uint16_t word) {
    return voice == NOISE_VOICE ? (word >> 8) & ((1 << NOISE_PERIOD_BITS) - 1) : word & 0x0FFF;
}
constexpr int wordLevel(int voice, std::uint16_t word) {
    return voice == NOISE_VOICE ? word & VOICE_LEVEL_MASK : word >> TONE_PERIOD_BITS;
}

// "tone A", "tone B", "tone C", "noise", "chip 1 A", "chip 1 C".
std::string_view voiceName(int voice);

// The voice's word as the chip holds it, from one chip's register values
// (NEVER_WRITTEN reads as the chip's reset value 0).
std::uint16_t voiceWordOf(std::span<const std::int32_t, REGISTER_COUNT> chipRegisters, int voice);

// Whether a stream's register write on `chip` changes what voice `voice` plays.
constexpr bool isVoiceRegister(int chip, int reg, int voice) {
    const VoiceRegisters v = voiceRegisters(voice);
    return chip == v.chip && (reg == v.periodFine || reg == v.periodCoarse || reg == v.level);
}

struct VoiceWrite {
    std::uint8_t chip = 0;
    std::uint8_t reg = 0;
    std::uint8_t value = 0;
};

// The writes a player makes for a voice frame that sets `word`: a frame op's
// (`slide` false) or a slide byte's.
std::vector<VoiceWrite> voiceWrites(int voice, std::uint16_t word, bool slide);

// What a player of extended modules writes at start, before the first tick:
// the mixers (STREAM_SSG_MIXERS), every voice slot's level 0, and each chip's
// channel-3 mode in register 0x27 (here with the timer bits 0; a player keeps
// its own).  At stop: every level 0.
std::vector<VoiceWrite> voiceStartWrites(std::span<const std::uint8_t, CHIP_COUNT> channel3Modes);
std::vector<VoiceWrite> voiceStopWrites();

// The word's change at a stream frame: the voice plays `word` from module
// frame `frame` + 1 on.
struct VoiceChange {
    std::int64_t frame = 0;
    std::uint16_t word = 0;
};

// A stream's SSG part read by the compiler's frame rules (kyr/stream_format.hpp):
// for each voice the frames that change its word (the first write to any of
// its registers always counts), the loop points and the frame count.
struct SsgTrack {
    std::array<std::vector<VoiceChange>, STREAM_VOICE_COUNT> changes;
    std::vector<std::int64_t> loopFrames;  // stream frames holding 0xFA, ascending, once each
    std::int64_t frameCount = 0;

    bool plays(int voice) const { return !changes[static_cast<std::size_t>(voice)].empty(); }
    bool playsAny() const;
};

// `items`: the stream behind its header.
SsgTrack readSsgTrack(std::span<const std::uint8_t> items);

}  // namespace kyr
