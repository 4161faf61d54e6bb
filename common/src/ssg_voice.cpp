/*
 * Maps SSG voices to chip register writes and reads a register item stream into per-voice change
 * lists. A voice's period and level are packed into one 16-bit word, so readSsgTrack keeps a
 * register image per chip, marks the voices whose registers each item wrote, and at every frame
 * end records a word only when it differs from that voice's last one. voiceWrites turns a word
 * back into register writes, while voiceStartWrites and voiceStopWrites give the setup and
 * silencing sequences.
 */
#include "kyr/ssg_voice.hpp"

#include <algorithm>

namespace kyr {

std::string_view voiceName(int voice) {
    static constexpr std::array<std::string_view, VOICE_SLOTS> NAMES = {"tone A", "tone B",   "tone C",
                                                                       "noise",  "chip 1 A", "chip 1 C"};
    // An index outside the voice slots gets the generic name "voice".
    return voice >= 0 && voice < VOICE_SLOTS ? NAMES[static_cast<std::size_t>(voice)] : "voice";
}

std::uint16_t voiceWordOf(std::span<const std::int32_t, REGISTER_COUNT> chipRegisters, int voice) {
    const VoiceRegisters v = voiceRegisters(voice);
    // A voice without a given register reads 0 there, and negative image entries also count as 0.
    auto value = [&](int reg) { return reg == NO_REGISTER ? 0 : std::max(chipRegisters[static_cast<std::size_t>(reg)], 0); };
    // Coarse byte above fine, masked to the voice's period width; fine 0x34 and coarse 0x12 with
    // 12 period bits give 0x234.
    const int period = (value(v.periodFine) | value(v.periodCoarse) << 8) & ((1 << v.periodBits) - 1);
    return voiceWord(voice, period, value(v.level));
}

std::vector<VoiceWrite> voiceWrites(int voice, std::uint16_t word, bool slide) {
    const VoiceRegisters v = voiceRegisters(voice);
    const auto chip = static_cast<std::uint8_t>(v.chip);
    const int period = wordPeriod(voice, word);
    const auto level = static_cast<std::uint8_t>(wordLevel(voice, word));
    const auto fine = static_cast<std::uint8_t>(period & 0xFF);
    if (slide) {
        // Only the low byte changed.
        if (voice == NOISE_VOICE) return {{chip, static_cast<std::uint8_t>(v.level), level}};
        return {{chip, static_cast<std::uint8_t>(v.periodFine), fine}};
    }
    std::vector<VoiceWrite> writes;
    // A full update writes coarse (when the voice has one), then fine, then level.
    if (v.periodCoarse != NO_REGISTER) {
        writes.push_back({chip, static_cast<std::uint8_t>(v.periodCoarse), static_cast<std::uint8_t>(period >> 8)});
    }
    writes.push_back({chip, static_cast<std::uint8_t>(v.periodFine), fine});
    writes.push_back({chip, static_cast<std::uint8_t>(v.level), level});
    return writes;
}

// Silences every voice slot by a zero level write, in voice order, leaving periods as they were.
std::vector<VoiceWrite> voiceStopWrites() {
    std::vector<VoiceWrite> writes;
    for (int voice = 0; voice < VOICE_SLOTS; ++voice) {
        const VoiceRegisters v = voiceRegisters(voice);
        writes.push_back({static_cast<std::uint8_t>(v.chip), static_cast<std::uint8_t>(v.level), 0});
    }
    return writes;
}

// Order: each chip's mixer from STREAM_SSG_MIXERS, then every level at zero, then each chip's
// masked channel-3 mode.
std::vector<VoiceWrite> voiceStartWrites(std::span<const std::uint8_t, CHIP_COUNT> channel3Modes) {
    std::vector<VoiceWrite> writes;
    for (std::uint8_t chip = 0; chip < CHIP_COUNT; ++chip) writes.push_back({chip, SSG_MIXER, STREAM_SSG_MIXERS[chip]});
    const std::vector<VoiceWrite> levels = voiceStopWrites();
    writes.insert(writes.end(), levels.begin(), levels.end());
    for (std::uint8_t chip = 0; chip < CHIP_COUNT; ++chip) {
        writes.push_back({chip, MODE_REGISTER, static_cast<std::uint8_t>(channel3Modes[chip] & CHANNEL3_MODE_MASK)});
    }
    return writes;
}

bool SsgTrack::playsAny() const {
    return std::any_of(changes.begin(), changes.end(), [](const auto& c) { return !c.empty(); });
}

SsgTrack readSsgTrack(std::span<const std::uint8_t> items) {
    SsgTrack track;
    RegisterImage image = blankRegisterImage();
    std::array<bool, STREAM_VOICE_COUNT> touched{};  // a register of the voice written in this frame
    std::int64_t frame = 0;
    int chip = 0;
    bool loopHere = false;

    auto endFrame = [&](std::int64_t emptyAfter) {
        for (int voice = 0; voice < STREAM_VOICE_COUNT; ++voice) {
            auto& changes = track.changes[static_cast<std::size_t>(voice)];
            if (!touched[static_cast<std::size_t>(voice)]) continue;
            touched[static_cast<std::size_t>(voice)] = false;
            const std::uint16_t word = voiceWordOf(image[static_cast<std::size_t>(voiceRegisters(voice).chip)], voice);
            // Rewriting a register to the value it already held records nothing new.
            if (changes.empty() || changes.back().word != word) changes.push_back({frame, word});
        }
        // A loop point is recorded at the number of the frame it fell in, once that frame closes.
        if (loopHere) track.loopFrames.push_back(frame);
        loopHere = false;
        // Chip selection resets at every frame end, so each frame's writes go to chip 0 until a
        // select item.
        chip = 0;
        // An empty-frames item with count n advances the frame number by 1 + n +
        // EMPTY_FRAMES_EXTRA.
        frame += 1 + emptyAfter;
    };

    std::size_t pos = 0;
    while (pos < items.size()) {
        const std::uint8_t code = items[pos];
        const std::size_t next = nextItem(items, pos);
        // A register or empty-frames item cut off by the end of the items is skipped, though pos
        // still moves on.
        const bool whole = pos + itemLength(code) <= items.size();
        if (isRegisterNumber(code)) {
            if (whole) {
                const std::uint8_t value = items[pos + 1];
                image[static_cast<std::size_t>(chip)][code] = value;
                for (int voice = 0; voice < STREAM_VOICE_COUNT; ++voice) {
                    if (isVoiceRegister(chip, code, voice)) touched[static_cast<std::size_t>(voice)] = true;
                }
            }
        } else if (code == FRAME_END) {
            endFrame(0);
        } else if (code == EMPTY_FRAMES) {
            if (whole) endFrame(items[pos + 1] + EMPTY_FRAMES_EXTRA);
        } else if (code == CHIP0_SELECT) {
            chip = 0;
        } else if (code == CHIP1_SELECT) {
            chip = 1;
        } else if (code == LOOP_POINT) {
            loopHere = true;
        }
        pos = next;
    }
    // This always adds one frame, so even an empty item list gives a frameCount of 1.
    endFrame(0);  // the end of the items closes the last frame, whatever it holds
    track.frameCount = frame;
    return track;
}

}  // namespace kyr
