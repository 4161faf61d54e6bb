// The project's demo song: a short GYM log (about 13 s) written from a small
// score, exercising what the converter maps: FM notes with key on/off on both
// ports, operator setup, a frequency slide, an octave jump, a patch change,
// PSG tones with volume envelopes and noise.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "kyr/gym_format.hpp"
#include "kyr/ym_registers.hpp"

namespace demo {

inline constexpr int FRAMES_PER_STEP = 16;  // one eighth note
inline constexpr int STEPS_PER_BAR = 8;
inline constexpr int BARS = 6;

class GymWriter {
public:
    GymWriter() : log_(kyr::GYM_HEADER_SIZE, 0) {
        std::copy(kyr::GYM_MAGIC.begin(), kyr::GYM_MAGIC.end(), log_.begin());
        // Song title, game title, publisher, emulator, dumper: 32 bytes each.
        setText(0, "KYR demo");
        setText(1, "kyrconv test song");
        setText(3, "make_demo_gym");
    }

    void fm(int port, int reg, int value) {
        log_.push_back(port == 0 ? kyr::GYM_PORT0_WRITE : kyr::GYM_PORT1_WRITE);
        log_.push_back(static_cast<std::uint8_t>(reg));
        log_.push_back(static_cast<std::uint8_t>(value));
    }
    void psg(int data) {
        log_.push_back(kyr::GYM_PSG_WRITE);
        log_.push_back(static_cast<std::uint8_t>(data));
    }
    void wait() { log_.push_back(kyr::GYM_WAIT); }

    // Log channel 0-5: port = channel / 3, channel within the port = channel % 3.
    void frequency(int channel, int block, int fnumber) {
        const int port = channel / 3;
        const int ch = channel % 3;
        const int word = kyr::toFrequencyWord(block, fnumber);
        fm(port, kyr::FREQUENCY_HIGH_BASE + ch, kyr::frequencyHigh(word));
        fm(port, kyr::FREQUENCY_LOW_BASE + ch, kyr::frequencyLow(word));
    }
    // The key register lives on port 0; bit 2 picks channels 4-6.
    void key(int channel, bool on) {
        const int select = (channel / 3) * kyr::KEY_PORT1_BIT + channel % 3;
        fm(0, kyr::KEY_REGISTER, kyr::keyValue(on ? kyr::KEY_ON_MASK : kyr::KEY_OFF_MASK, select));
    }

    struct Patch {
        int feedbackAlgorithm;
        std::array<int, 4> detuneMultiple, totalLevel, keyScaleAttack, decay, sustainRate, sustainRelease;
    };
    void patch(int channel, const Patch& p) {
        const int port = channel / 3;
        const int ch = channel % 3;
        for (int op = 0; op < 4; ++op) {
            const int slot = ch + op * 4;
            const auto i = static_cast<std::size_t>(op);
            fm(port, 0x30 + slot, p.detuneMultiple[i]);
            fm(port, 0x40 + slot, p.totalLevel[i]);
            fm(port, 0x50 + slot, p.keyScaleAttack[i]);
            fm(port, 0x60 + slot, p.decay[i]);
            fm(port, 0x70 + slot, p.sustainRate[i]);
            fm(port, 0x80 + slot, p.sustainRelease[i]);
            fm(port, 0x90 + slot, 0x00);
        }
        fm(port, 0xB0 + ch, p.feedbackAlgorithm);
        fm(port, 0xB4 + ch, 0xC0);  // both speakers; the converter drops it
    }

    std::vector<std::uint8_t> take() { return std::move(log_); }

private:
    void setText(std::size_t field, std::string_view text) {
        const std::size_t at = kyr::GYM_SONG_FIELD + field * kyr::GYM_TEXT_FIELD_SIZE;
        for (std::size_t i = 0; i < text.size() && i < kyr::GYM_TEXT_FIELD_SIZE; ++i) {
            log_[at + i] = static_cast<std::uint8_t>(text[i]);
        }
    }

    std::vector<std::uint8_t> log_;
};

// F-numbers of C to B at the YM2612's clock.
inline constexpr std::array<int, 12> NOTE_FNUMBER = {644, 681, 722, 765, 810, 858, 910, 964, 1021, 1081, 1146, 1214};
// SN76489 tone periods of C5 to B5 (3579545 / (32 f)).
inline constexpr std::array<int, 12> PSG_PERIOD = {214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

struct Note {
    int octave;
    int semitone;  // -1 for a rest
};

inline std::vector<std::uint8_t> makeDemoGym() {
    GymWriter w;
    const GymWriter::Patch lead{0x32, {0x71, 0x33, 0x01, 0x01}, {0x23, 0x2D, 0x26, 0x00},
                                {0x5F, 0x99, 0x5F, 0x94}, {0x05, 0x05, 0x05, 0x07},
                                {0x02, 0x02, 0x02, 0x02}, {0x11, 0x11, 0x11, 0xA6}};
    const GymWriter::Patch bell{0x07, {0x0E, 0x04, 0x02, 0x01}, {0x10, 0x10, 0x10, 0x10},
                                {0x1F, 0x1F, 0x1F, 0x1F}, {0x0A, 0x0C, 0x0E, 0x10},
                                {0x03, 0x03, 0x03, 0x03}, {0x2F, 0x3F, 0x4F, 0x5F}};
    const GymWriter::Patch bass{0x3B, {0x01, 0x02, 0x00, 0x01}, {0x1E, 0x28, 0x20, 0x00},
                                {0x1F, 0x1F, 0x1F, 0x1F}, {0x0C, 0x08, 0x0A, 0x06},
                                {0x00, 0x00, 0x00, 0x00}, {0x38, 0x38, 0x38, 0x38}};
    const GymWriter::Patch pad{0x04, {0x01, 0x01, 0x02, 0x01}, {0x20, 0x08, 0x20, 0x08},
                               {0x0C, 0x0C, 0x0C, 0x0C}, {0x00, 0x00, 0x00, 0x00},
                               {0x00, 0x00, 0x00, 0x00}, {0x05, 0x05, 0x05, 0x05}};

    // Setup: LFO off, channel-3 mode off, DAC off (all dropped by the converter).
    w.fm(0, 0x22, 0x00);
    w.fm(0, 0x27, 0x00);
    w.fm(0, 0x2B, 0x00);
    for (int ch = 0; ch < 6; ++ch) w.key(ch, false);
    w.patch(0, lead);
    w.patch(1, pad);
    w.patch(2, pad);
    w.patch(3, bass);
    w.patch(4, bell);
    w.patch(5, pad);
    for (const int silence : {0x9F, 0xBF, 0xDF, 0xFF}) w.psg(silence);
    w.wait();

    const std::array<Note, 16> melody = {{{4, 4}, {4, 7}, {4, 11}, {5, 0}, {4, 11}, {4, 7}, {4, 9}, {-1, -1},
                                          {4, 9}, {5, 0}, {5, 4}, {5, 2}, {5, 0}, {4, 11}, {4, 7}, {4, 4}}};
    const std::array<int, 4> bassRoots = {4, 9, 5, 7};  // E, A, F, G
    const std::array<std::array<int, 2>, 4> chords = {{{7, 11}, {0, 4}, {9, 0}, {11, 2}}};

    int attenuation = 15;
    int noiseAttenuation = 15;
    const int totalSteps = BARS * STEPS_PER_BAR;
    for (int step = 0; step < totalSteps; ++step) {
        const int bar = step / STEPS_PER_BAR;
        const int inBar = step % STEPS_PER_BAR;
        for (int frame = 0; frame < FRAMES_PER_STEP; ++frame) {
            if (frame == 0) {
                if (bar == 3 && inBar == 0) w.patch(0, bell);  // patch change halfway
                const Note n = melody[static_cast<std::size_t>(step % 16)];
                w.key(0, false);
                if (n.semitone >= 0) {
                    w.frequency(0, n.octave, NOTE_FNUMBER[static_cast<std::size_t>(n.semitone)]);
                    w.key(0, true);
                }
                if (inBar % 2 == 0) {
                    const int root = bassRoots[static_cast<std::size_t>(bar % 4)];
                    w.key(3, false);
                    w.frequency(3, 2, NOTE_FNUMBER[static_cast<std::size_t>(root)]);
                    w.key(3, true);
                }
                if (inBar == 0) {
                    const auto& chord = chords[static_cast<std::size_t>(bar % 4)];
                    w.key(1, false);
                    w.key(2, false);
                    w.frequency(1, 3, NOTE_FNUMBER[static_cast<std::size_t>(chord[0])]);
                    w.frequency(2, 3, NOTE_FNUMBER[static_cast<std::size_t>(chord[1])]);
                    w.key(1, true);
                    w.key(2, true);
                }
                if (inBar == 4) {
                    // Bell on channel 5, an octave jump halfway through its note.
                    w.key(4, false);
                    w.frequency(4, 4, NOTE_FNUMBER[static_cast<std::size_t>(bassRoots[static_cast<std::size_t>(bar % 4)])]);
                    w.key(4, true);
                }
                // PSG arpeggio on tone 0: latch with the low bits, data with the rest.
                const int period = PSG_PERIOD[static_cast<std::size_t>((inBar * 5 + bar) % 12)];
                w.psg(0x80 | (period & 0x0F));
                w.psg((period >> 4) & 0x3F);
                attenuation = 2;
                w.psg(0x90 | attenuation);
                // Noise: a hit every other step, white noise at the middle rate.
                if (inBar % 2 == 1) {
                    w.psg(0xE5);
                    noiseAttenuation = 3;
                    w.psg(0xF0 | noiseAttenuation);
                }
            }
            if (inBar == 4 && frame == 8) {
                const int root = bassRoots[static_cast<std::size_t>(bar % 4)];
                w.frequency(4, 5, NOTE_FNUMBER[static_cast<std::size_t>(root)]);
            }
            // A slow slide up on channel 6 through bars 2 and 5: small low-byte steps.
            if ((bar == 1 || bar == 4) && step % STEPS_PER_BAR < 4) {
                const int base = NOTE_FNUMBER[4];
                const int fnumber = base + (inBar * FRAMES_PER_STEP + frame) * 2;
                if (inBar == 0 && frame == 0) w.key(5, false);
                w.frequency(5, 3, fnumber);
                if (inBar == 0 && frame == 0) w.key(5, true);
            }
            if ((bar == 1 || bar == 4) && inBar == 6 && frame == 0) w.key(5, false);
            if (frame == FRAMES_PER_STEP - 3) w.key(0, false);
            // Volume envelopes: tone 0 fades every 3 frames, noise every frame.
            if (frame > 0 && frame % 3 == 0 && attenuation < 15) w.psg(0x90 | ++attenuation);
            if (noiseAttenuation < 15 && frame > 0) {
                noiseAttenuation = std::min(15, noiseAttenuation + 2);
                w.psg(0xF0 | noiseAttenuation);
            }
            // Tone 1 doubles the bass root two octaves up in the last two bars.
            if (bar >= 4 && frame == 0 && inBar == 0) {
                const int period = PSG_PERIOD[static_cast<std::size_t>(bassRoots[static_cast<std::size_t>(bar % 4)])] * 2;
                w.psg(0xA0 | (period & 0x0F));
                w.psg((period >> 4) & 0x3F);
                w.psg(0xB4);
            }
            w.wait();
        }
    }
    // Everything off, then a second of silence.
    for (int ch = 0; ch < 6; ++ch) w.key(ch, false);
    for (const int silence : {0x9F, 0xBF, 0xDF, 0xFF}) w.psg(silence);
    for (int frame = 0; frame < 60; ++frame) w.wait();
    return w.take();
}

}  // namespace demo
