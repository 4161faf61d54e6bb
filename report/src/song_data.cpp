/*
 * Builds a SongData from three sources of one song: the register stream, the compiled module and
 * the raw log. gatherSong calls gatherStream, gatherModule and gatherLog in that order, then
 * counts the module's bytes by op kind. gatherModule bounds its replay by data.frames, which
 * gatherStream sets, so the stream must be read first. Stream and module both turn per-frame
 * register images (ChannelImage) into note bars (BarTrack), sharing one FmPitches cache. gatherLog
 * adds the PSG and DAC bars and is the only step that sets hasSource.
 */
#include "report/song_data.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kyr/channel_code.hpp"
#include "kyr/gym_format.hpp"
#include "kyr/sn76489.hpp"
#include "kyr/ym_registers.hpp"
#include "kyrplayer/module_file.hpp"
#include "kyrplayer/replay.hpp"
#include "kyrplayer/stream.hpp"

namespace report {

namespace {

// Equal temperament with A4 = 440 Hz as pitch 69; every pitch is clamped to 0..127, the same range
// as MAX_LOUDNESS.
constexpr double A4_HZ = 440.0;
constexpr int A4_PITCH = 69;
constexpr int LOWEST_PITCH = 0;
constexpr int HIGHEST_PITCH = 127;
// The YM2203's FM runs at clock / 72 samples a second, its phase counter 21 bits wide.
constexpr double YM2203_CLOCK_DIVIDER = 72.0;
constexpr double PHASE_STEPS = 2097152.0;  // 2^21
constexpr int MAX_LOUDNESS = 127;

// Pitch 69 + 12·log2(hz/440), rounded: 440 Hz gives 69, 880 Hz gives 81, 220 Hz gives 57. The
// negated test also sends NaN, zero and negative hz to pitch 0.
int pitchOfHz(double hz) {
    if (!(hz > 0)) return LOWEST_PITCH;
    const double pitch = A4_PITCH + 12.0 * std::log2(hz / A4_HZ);
    return std::clamp(static_cast<int>(std::lround(pitch)), LOWEST_PITCH, HIGHEST_PITCH);
}

// The pitch row of each frequency word at one clock, worked out once per
// word: a song asks for it every frame of every sounding channel.
class FmPitches {
public:
    // A table of 65536 rows filled with INT16_MIN as "not yet worked out". fmPitch only returns
    // 0..127, so that value can never be mistaken for a real row.
    explicit FmPitches(std::int64_t clockHz) : clockHz_(clockHz), rows_(std::size_t{1} << 16, UNKNOWN) {}
    int operator()(int word) {
        // Masking keeps any int in range, negative ones included. Words that differ only above bit
        // 15 share a row.
        std::int16_t& row = rows_[static_cast<std::size_t>(word & 0xFFFF)];
        if (row == UNKNOWN) row = static_cast<std::int16_t>(fmPitch(kyr::blockOf(word), kyr::fnumberOf(word), clockHz_));
        return row;
    }

private:
    static constexpr std::int16_t UNKNOWN = INT16_MIN;
    std::int64_t clockHz_;
    std::vector<std::int16_t> rows_;
};

// One channel's registers as the chip holds them (0 where never written).
struct ChannelImage {
    // Indexed by register number; zero-initialised so that reads of registers never written yield
    // 0.
    std::array<std::uint8_t, kyr::REGISTER_COUNT> regs{};

    int pitch(int chan, FmPitches& pitches) const {
        return pitches(kyr::frequencyWord(regs[kyr::FREQUENCY_HIGH_BASE + chan], regs[kyr::FREQUENCY_LOW_BASE + chan]));
    }
    // Total level is attenuation, so the loudest carrier is the one with the lowest level. For
    // example, carriers at 20 and 40 give level 20 and loudness 107. With no carrier bits set, the
    // level stays at TOTAL_LEVEL_MASK.
    int loudness(int chan) const {
        const int carriers = kyr::carrierSlots(regs[kyr::ALGORITHM_BASE + chan]);
        int level = kyr::TOTAL_LEVEL_MASK;
        for (int slot = 0; slot < kyr::OPERATOR_SLOTS; ++slot) {
            // carrierSlots returns a bit mask with bit `slot` set for each carrier operator;
            // modulators are skipped.
            if ((carriers >> slot & 1) == 0) continue;
            const int reg = kyr::TOTAL_LEVEL_FIRST + kyr::OPERATOR_SLOT_STRIDE * slot + chan;
            level = std::min(level, regs[static_cast<std::size_t>(reg)] & kyr::TOTAL_LEVEL_MASK);
        }
        return MAX_LOUDNESS - level;
    }
};

// Bars of one voice: a bar runs while the voice sounds at one pitch.
class BarTrack {
public:
    // Keeps a reference to the caller's vector, which must outlive the track. At most one bar is
    // open at a time.
    explicit BarTrack(std::vector<NoteBar>& bars) : bars_(bars) {}

    // The voice's state at the end of `frame`; `restart` begins a new note even at the same pitch.
    void sound(std::int64_t frame, int pitch, int loudness, bool restart) {
        // Loudness is taken only when a bar opens; a later loudness change at the same pitch does
        // not split the bar.
        if (open_ && (restart || open_->pitch != pitch)) close(frame);
        if (!open_) open_ = NoteBar{frame, frame, pitch, loudness};
    }
    void silence(std::int64_t frame) { close(frame); }
    void close(std::int64_t frame) {
        if (!open_) return;
        // A bar closed in the frame it opened still spans one frame: opened at 10 and silenced at
        // 10, it ends at 11.
        open_->end = std::max(frame, open_->start + 1);
        bars_.push_back(*open_);
        open_.reset();
    }

private:
    std::vector<NoteBar>& bars_;
    std::optional<NoteBar> open_;
};

// loopFrame ends up as the last positive loop point in list order; zero and negative points are
// ignored.
void gatherStream(const SongSources& sources, FmPitches& pitches, SongData& data) {
    const kyrplayer::KyrStream stream = kyrplayer::readStream(sources.stream);
    data.frames = stream.frameCount;
    for (const auto loop : stream.loopPoints) {
        if (loop > 0) data.loopFrame = loop;
    }
    // One register image per chip, shared by that chip's channels. operatorsOn keeps each
    // channel's latest key mask across frames.
    std::array<ChannelImage, kyr::CHIP_COUNT> chips{};
    std::array<int, kyr::CHANNEL_COUNT> operatorsOn{};
    std::vector<BarTrack> tracks;
    std::vector<kyr::ChannelKeys> keys;
    for (int channel = 0; channel < kyr::CHANNEL_COUNT; ++channel) {
        tracks.emplace_back(data.streamNotes[static_cast<std::size_t>(channel)]);
        // Each channel's key history is classified under sources.keyRules into full and partial
        // key writes.
        keys.emplace_back(sources.keyRules);
    }
    for (const auto& frame : stream.frames) {
        // These flags are reset every frame. restarted is set when a channel goes from all
        // operators off to any on, which forces a new bar even at the same pitch.
        std::array<bool, kyr::CHANNEL_COUNT> restarted{};
        // A partial key mask this frame, and whether the module keys it on.
        std::array<bool, kyr::CHANNEL_COUNT> partial{};
        std::array<bool, kyr::CHANNEL_COUNT> partialKeyedOn{};
        for (const auto& write : stream.frameWrites(frame)) {
            // Writes addressed to chips beyond CHIP_COUNT are dropped. Writes to any register but
            // the key register only update the chip image.
            if (write.chip >= kyr::CHIP_COUNT) continue;
            if (write.reg != kyr::KEY_REGISTER) {
                chips[write.chip].regs[write.reg] = write.value;
                continue;
            }
            const int chan = kyr::keyChannel(write.value);
            if (chan >= kyr::CHANNELS_PER_CHIP) continue;
            // Global channel number is chip × CHANNELS_PER_CHIP + channel within the chip.
            const auto channel = static_cast<std::size_t>(write.chip * kyr::CHANNELS_PER_CHIP + chan);
            const int mask = kyr::keyMask(write.value);
            if (operatorsOn[channel] == kyr::KEY_OFF_MASK && mask != kyr::KEY_OFF_MASK) restarted[channel] = true;
            operatorsOn[channel] = mask;
            const kyr::KeyWrite kind = keys[channel].write(write.value);
            if (kind != kyr::KeyWrite::full) {
                partial[channel] = true;
                const kyr::PartialKeys rule = sources.keyRules.partialKeys;
                // ORed over all of this frame's partial writes: the frame counts as keyed on if
                // the rule always keys partial masks, or, under keyedOnFromSilence, if any partial
                // write starts a note.
                partialKeyedOn[channel] = partialKeyedOn[channel] || rule == kyr::PartialKeys::keyedOn ||
                                          (rule == kyr::PartialKeys::keyedOnFromSilence &&
                                           kind == kyr::KeyWrite::partialStartsNote);
            }
        }
        // Each channel is sampled once, after all of the frame's writes, so several writes in one
        // frame collapse to their final state.
        for (int channel = 0; channel < kyr::CHANNEL_COUNT; ++channel) {
            const auto c = static_cast<std::size_t>(channel);
            const auto& image = chips[static_cast<std::size_t>(kyr::chipOfChannel(channel))];
            const int chan = kyr::chanOfChannel(channel);
            if (operatorsOn[c] != kyr::KEY_OFF_MASK) {
                tracks[c].sound(frame.number, image.pitch(chan, pitches), image.loudness(chan), restarted[c]);
            } else {
                tracks[c].silence(frame.number);
            }
            // At most one partial mark per channel per frame, however many partial writes the
            // frame held.
            if (partial[c]) {
                data.marks.push_back({frame.number, channel, partialKeyedOn[c] ? MarkKind::partialKeyedOn : MarkKind::partialDropped});
            }
            if (keys[c].endFrame().soundingRekey) {
                data.marks.push_back({frame.number, channel, sources.keyRules.rekeySounding ? MarkKind::rekey : MarkKind::rekeyLeftOut});
            }
        }
    }
    // Notes still sounding at the end run to the stream's last frame.
    for (auto& track : tracks) track.close(data.frames);
}

// If the module cannot be read, only its first error is recorded; moduleNotes and psgKept stay as
// they were.
void gatherModule(const SongSources& sources, FmPitches& pitches, SongData& data) {
    const kyrplayer::ModuleFile module = kyrplayer::readModule(sources.module);
    if (!module.ok()) {
        data.replayError = module.errors.front();
        return;
    }
    // An extended module's voices play the PSG as the stream does (its check says so).
    for (std::size_t voice = 0; voice < data.psgKept.size(); ++voice) data.psgKept[voice] = module.hasVoice(static_cast<int>(voice));
    // A module replays as long as its stream; a few frames more show a fault, not music.
    const std::int64_t frameLimit = data.frames + 2;
    for (int channel = 0; channel < kyr::CHANNEL_COUNT; ++channel) {
        const int chan = kyr::chanOfChannel(channel);
        kyrplayer::ChannelReplay replay(module.channelCode(channel), channel);
        BarTrack track(data.moduleNotes[static_cast<std::size_t>(channel)]);
        ChannelImage image;
        bool keyed = false;
        kyrplayer::ChannelFrame frame;
        std::int64_t moduleFrame = 0;
        while (moduleFrame < frameLimit && replay.next(frame)) {
            // Module frame n is drawn at frame n − 1, so replay frames 0 and 1 both land on frame
            // 0.
            const std::int64_t at = std::max<std::int64_t>(moduleFrame - 1, 0);
            for (const auto& write : frame.registers) image.regs[write.reg] = write.value;
            // Key-off is applied before key-on, so a frame with both ends keyed. keyOn also forces
            // a new bar.
            if (frame.keyOff) keyed = false;
            if (frame.keyOn) keyed = true;
            if (keyed) {
                track.sound(at, image.pitch(chan, pitches), image.loudness(chan), frame.keyOn);
            } else {
                track.silence(at);
            }
            ++moduleFrame;
        }
        track.close(std::max<std::int64_t>(moduleFrame - 1, 0));
        // Only the first error is kept: a read error, or else the lowest-numbered channel that
        // failed.
        if (replay.error() && data.replayError.empty()) {
            data.replayError = "channel " + std::to_string(channel) + ": " + replay.error()->message;
        }
    }
}

// Linear scale: attenuation 0 gives 127 and PSG_SILENT_ATTENUATION gives 0, with integer division
// truncating.
int psgLoudness(const kyr::PsgRegisters& psg, int voice) {
    const int attenuation = psg.attenuation[static_cast<std::size_t>(voice)];
    return (kyr::PSG_SILENT_ATTENUATION - attenuation) * MAX_LOUDNESS / kyr::PSG_SILENT_ATTENUATION;
}

// The log's PSG voices and DAC frames, at the frames of the stream the
// converter makes of it (kyr::gymCommandStart, kyr::GYM_STREAM_LEADING_FRAMES).
void gatherLog(const SongSources& sources, SongData& data) {
    const auto gym = sources.log;
    // A log too short to hold commands leaves hasSource false, and the picture then draws no PSG
    // or DAC lanes.
    if (gym.size() < kyr::GYM_COMMAND_OFFSET) return;
    data.hasSource = true;
    // Every voice off until the log sets it.
    kyr::PsgRegisters psg = kyr::psgRegistersAt(kyr::PSG_SILENT_ATTENUATION);
    std::vector<BarTrack> tones;
    for (auto& bars : data.psgTones) tones.emplace_back(bars);
    BarTrack noise(data.psgNoise);
    BarTrack dac(data.dac);
    const std::size_t start = kyr::gymCommandStart(gym);
    // Waits from GYM_HEADER_SIZE on, as dacFramesLeftOut counts them; those before `start` are folded away.
    auto gymFrame = static_cast<std::int64_t>(start > kyr::GYM_HEADER_SIZE ? start - kyr::GYM_HEADER_SIZE : 0);
    // Consumed in ascending order as gymFrame grows; entries already below the current frame are
    // passed over.
    auto leftOut = sources.dacFramesLeftOut.begin();
    bool dacThisFrame = false;
    kyr::GymWalk walk(gym, start);
    kyr::GymCommand command;
    while (walk.next(command)) {
        if (command.kind == kyr::GymCommandKind::psgWrite) {
            psg.write(command.value);
        } else if (command.kind == kyr::GymCommandKind::dacWrite) {
            dacThisFrame = true;
        } else if (command.kind == kyr::GymCommandKind::wait) {
            // Waits before GYM_HEADER_SIZE still sample the voices, but they neither advance
            // gymFrame nor consume left-out DAC frames.
            const bool counted = command.position >= kyr::GYM_HEADER_SIZE;
            while (counted && leftOut != sources.dacFramesLeftOut.end() && *leftOut <= gymFrame) {
                // A left-out DAC frame equal to the current frame counts as DAC sound even without
                // a dacWrite in it.
                dacThisFrame = dacThisFrame || *leftOut == gymFrame;
                ++leftOut;
            }
            // The voices are sampled at each wait. Tone bars never force a restart, so repeated
            // notes at one pitch merge into one bar.
            const std::int64_t frame = kyr::GYM_STREAM_LEADING_FRAMES + command.frame;
            for (int voice = 0; voice < kyr::PSG_TONE_VOICES; ++voice) {
                const auto v = static_cast<std::size_t>(voice);
                if (psg.sounds(voice)) {
                    tones[v].sound(frame, psgPitch(psg.tone[v]), psgLoudness(psg, voice), false);
                } else {
                    tones[v].silence(frame);
                }
            }
            if (psg.sounds(kyr::PSG_NOISE_VOICE)) {
                noise.sound(frame, 0, psgLoudness(psg, kyr::PSG_NOISE_VOICE), false);
            } else {
                noise.silence(frame);
            }
            if (dacThisFrame) {
                dac.sound(frame, 0, MAX_LOUDNESS, false);
            } else {
                dac.silence(frame);
            }
            dacThisFrame = false;
            if (counted) ++gymFrame;
        }
    }
    // logCutFrame is set only when the walk stopped for a reason other than reaching the end of
    // the data.
    const std::int64_t end = kyr::GYM_STREAM_LEADING_FRAMES + walk.frames();
    if (walk.stop() != kyr::GymWalkStop::endOfData) data.logCutFrame = end;
    for (auto& tone : tones) tone.close(end);
    noise.close(end);
    dac.close(end);
}

}  // namespace

int fmPitch(int block, int fnumber, std::int64_t clockHz) {
    // Frequency = fnumber × (clock/72 × 2^block) / 2^21. At a 4 MHz clock, block 4 and fnumber
    // 1038, this gives about 439.96 Hz, which is pitch 69.
    const double hz = fnumber * std::ldexp(static_cast<double>(clockHz) / YM2203_CLOCK_DIVIDER, block) / PHASE_STEPS;
    return pitchOfHz(hz);
}

int psgPitch(int period) {
    // Period 0 counts as the longest, 1024.
    const int steps = period <= 0 || period >= kyr::PSG_TONE_PERIOD_LIMIT ? kyr::PSG_TONE_PERIOD_LIMIT : period;
    return pitchOfHz(static_cast<double>(kyr::GENESIS_PSG_CLOCK) / (kyr::PSG_PERIOD_DIVIDER * steps));
}

// Reads the module again on its own. Each channel's code is cut to min(codeSize, available bytes),
// and each op's length, clipped to the bytes left, is added to the counter for its kind.
ModuleBytes countModuleBytes(std::span<const std::uint8_t> module) {
    ModuleBytes counted;
    const kyrplayer::ModuleFile file = kyrplayer::readModule(module);
    std::int64_t codes = 0;
    for (int channel = 0; channel < kyr::CHANNEL_COUNT; ++channel) {
        const auto size = file.codeSizes[static_cast<std::size_t>(channel)];
        if (size <= 0) continue;
        const auto code = file.channelCode(channel).first(std::min(static_cast<std::size_t>(size), file.channelCode(channel).size()));
        auto& bytes = counted.channels[static_cast<std::size_t>(channel)];
        for (std::size_t pos = 0; pos < code.size();) {
            const kyr::Op op = kyr::decodeOp(code, pos);
            const auto length = static_cast<std::int64_t>(std::min<std::size_t>(static_cast<std::size_t>(op.length), code.size() - pos));
            switch (op.kind) {
                case kyr::OpKind::frame: bytes.frameOps += length; break;
                case kyr::OpKind::slide: bytes.slides += length; break;
                case kyr::OpKind::wait: bytes.waits += length; break;
                case kyr::OpKind::repeatBlock: bytes.repeatBlocks += length; break;
                case kyr::OpKind::shortReference:
                case kyr::OpKind::longReference: bytes.references += length; break;
                case kyr::OpKind::loopMark:
                case kyr::OpKind::endMark: bytes.marks += length; break;
            }
            // Advancing by at least one byte ensures a zero-length op cannot stall the loop.
            pos += static_cast<std::size_t>(std::max<std::int64_t>(length, 1));
        }
        codes += bytes.total();
    }
    // Whatever no counted op covers, including channels with size 0 or less, is charged to the
    // header; the result is floored at 0.
    counted.header = std::max<std::int64_t>(static_cast<std::int64_t>(module.size()) - codes, 0);
    return counted;
}

SongData gatherSong(const SongSources& sources) {
    SongData data;
    FmPitches pitches(sources.clockHz);
    gatherStream(sources, pitches, data);
    gatherModule(sources, pitches, data);
    gatherLog(sources, data);
    data.moduleBytes = countModuleBytes(sources.module);
    return data;
}

}  // namespace report
