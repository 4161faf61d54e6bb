/*
 * Turns a KYR stream or module into a VGM 1.51 log for two YM2203 chips. songFromStream copies a
 * stream's writes, header strings and last loop point into a DualYm2203Song. songFromModule
 * instead replays each channel's and voice's code frame by frame, collecting the writes and the
 * frames that carry loop marks. kyrToVgm picks between the two by the file's signature, settles
 * the loop frame from the options and checks the song's length. writeVgm then emits the setup
 * writes, then either one wait per frame or writes spaced in chip clocks, then a GD3 tag, and
 * finally patches the header's offsets and sample counts. holdLeadInLevels optionally rewrites the
 * SSG levels of the song's first SSG frame.
 */
#include "kyrformats/kyr_to_vgm.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "bytes.hpp"
#include "kyr/stream_format.hpp"
#include "kyr/module_format.hpp"
#include "kyr/ym_registers.hpp"
#include "kyrformats/stream_tag.hpp"
#include "kyrformats/text.hpp"
#include "kyrformats/vgm_reader.hpp"
#include "kyrformats/vgm_format.hpp"
#include "kyrplayer/module_file.hpp"
#include "kyrplayer/replay.hpp"
#include "kyrplayer/stream.hpp"

namespace kyrformats {

using detail::appendLe32;
using detail::putLe32;

namespace {

// The header is VGM_151_HEADER_SIZE bytes long, and the data offset below points just past it.
constexpr std::uint32_t VGM_WRITTEN_VERSION = 0x151;
constexpr std::uint8_t AY_FLAGS_LEGACY_OUTPUT = 0x01;  // the default of the YM2203's SSG flags

// Callers return the result straight after this, with frames set to the count that went past the
// bound.
void failTooLong(SongResult& result, std::int64_t frames) {
    result.error = KyrToVgmError::tooLong;
    result.errorDetail.frames = frames;
}

// The three strings, taken as title, author and comment, fill the GD3 track, author and notes; the
// ripper field names the converter.
void appendGd3(std::vector<std::uint8_t>& out, const std::array<std::string, 3>& strings) {
    std::array<std::string, GD3_FIELD_COUNT> fields;
    fields[GD3_TRACK] = strings[0];
    fields[GD3_AUTHOR] = strings[1];
    fields[GD3_NOTES] = strings[2];
    fields[GD3_RIPPER] = "kyr2vgm";
    const auto tag = writeGd3(fields);
    out.insert(out.end(), tag.begin(), tag.end());
}

// Chip 0 goes to the first YM2203 and any other chip number to the second.
void appendWrite(std::vector<std::uint8_t>& out, const kyr::ChipWrite& w) {
    out.push_back(w.chip == 0 ? VGM_YM2203_WRITE : VGM_SECOND_YM2203_WRITE);
    out.push_back(w.reg);
    out.push_back(w.value);
}

// The SSG registers are those of the register map (kyr/ym_registers.hpp).
using kyr::ChipWrite;
using kyr::SSG_LAST_REGISTER;
using kyr::SSG_LEVEL_A;
using kyr::SSG_MIXER;
using kyr::SSG_NOISE_PERIOD;
constexpr std::uint8_t SSG_FULL_LEVEL = 0x0F;
constexpr int SSG_CHANNELS = 3;
constexpr int CHIPS = kyr::CHIP_COUNT;

// One SSG channel of one chip, as the mixer lets it sound.
struct SsgVoice {
    std::uint8_t chip = 0;
    int channel = 0;
    bool tone = false;   // the mixer lets its tone through
    bool noise = false;  // the mixer lets the chip's noise through it
    // Set for a voice whose lead-in level is written as 0 instead of the stream's 15.
    bool held = false;
    // The frame whose write ends the hold; empty while it lasts.
    std::optional<std::int64_t> releasedAt;

    // The level registers follow SSG_LEVEL_A in channel order.
    std::uint8_t level() const { return static_cast<std::uint8_t>(SSG_LEVEL_A + channel); }
    // A voice's tone period is registers 2·channel and 2·channel+1; the chip's one noise period
    // counts for every voice that lets noise through.
    bool isPeriod(std::uint8_t reg) const {
        return (tone && (reg == 2 * channel || reg == 2 * channel + 1)) || (noise && reg == SSG_NOISE_PERIOD);
    }
};

// For example chip 1, channel 2 with noise gives "chip 1 C (noise)".
std::string voiceName(const SsgVoice& v) {
    return "chip " + std::to_string(v.chip) + " " + static_cast<char>('A' + v.channel) + (v.noise ? " (noise)" : "");
}

// Holds the lead-in level of every voice that the lead-in frame gives level
// 15 and period 0 at 0, until a later frame writes the voice's level or one
// of its periods; a period write then brings the stream's level along.
// Returns a note on the voices held beyond the frame after the lead-in, or nothing.
std::optional<std::string> holdLeadInLevels(DualYm2203Song& song) {
    std::vector<FrameWrite>& writes = song.writes;
    const auto isSsg = [](const ChipWrite& w) { return w.reg <= SSG_LAST_REGISTER && w.reg != SSG_MIXER; };
    // The lead-in is the frame of the first SSG write other than a mixer write; its writes are
    // taken as the consecutive run from there.
    const auto leadIn = std::find_if(writes.begin(), writes.end(), [&](const FrameWrite& w) { return isSsg(w.write); });
    if (leadIn == writes.end()) return std::nullopt;
    const std::int64_t leadInFrame = leadIn->frame;

    std::array<std::array<int, SSG_LAST_REGISTER + 1>, CHIPS> image{};  // the stream's values; unwritten: 0, as after reset
    std::vector<SsgVoice> voices;
    for (const auto& setup : song.setup) {
        // Voices come only from the setup's mixer writes, so a song without them holds nothing.
        if (setup.reg != SSG_MIXER || setup.chip >= CHIPS) continue;
        for (int ch = 0; ch < SSG_CHANNELS; ++ch) {
            SsgVoice v;
            v.chip = setup.chip;
            v.channel = ch;
            // A clear mixer bit lets sound through: bits 0-2 gate the tones and bits 3-5 the
            // noise, so 0x38 opens tones A to C and closes the noise.
            v.tone = (setup.value >> ch & 1) == 0;
            v.noise = (setup.value >> (3 + ch) & 1) == 0;
            if (v.tone || v.noise) voices.push_back(v);
        }
    }
    auto it = leadIn;
    // The image now holds the lead-in frame's SSG values on top of the reset zeros.
    for (; it != writes.end() && it->frame == leadInFrame; ++it) {
        if (isSsg(it->write) && it->write.chip < CHIPS) image[it->write.chip][it->write.reg] = it->write.value;
    }
    bool anyHeld = false;
    for (auto& v : voices) {
        const auto& regs = image[v.chip];
        bool silentPeriod = true;
        for (std::uint8_t r = 0; r <= SSG_LAST_REGISTER; ++r) {
            if (v.isPeriod(r) && regs[r] != 0) silentPeriod = false;
        }
        // A voice is held when the lead-in sets its level to 15 and leaves every period it uses at
        // 0, as with tone A when registers 0 and 1 are 0.
        v.held = regs[v.level()] == SSG_FULL_LEVEL && silentPeriod;
        anyHeld = anyHeld || v.held;
    }
    if (!anyHeld) return std::nullopt;

    std::vector<FrameWrite> out;
    out.reserve(writes.size() + voices.size());
    for (const auto& fw : writes) {
        const ChipWrite& w = fw.write;
        if (!isSsg(w) || w.chip >= CHIPS) {
            out.push_back(fw);
            continue;
        }
        // The image follows every SSG write of the song, so it always holds the stream's own
        // latest values, including the 15 that the output replaces with 0.
        image[w.chip][w.reg] = w.value;
        if (fw.frame == leadInFrame) {
            const bool heldLevel = std::any_of(voices.begin(), voices.end(), [&](const SsgVoice& v) {
                return v.held && v.chip == w.chip && v.level() == w.reg;
            });
            // The lead-in level of a held voice is written as 0; all its other writes pass
            // unchanged.
            out.push_back(heldLevel ? FrameWrite{fw.frame, {w.chip, w.reg, 0}} : fw);
            continue;
        }
        out.push_back(fw);
        for (auto& v : voices) {
            if (!v.held || v.releasedAt || v.chip != w.chip) continue;
            // A level write ends the hold and brings its own value, so nothing is added.
            if (w.reg == v.level()) {
                v.releasedAt = fw.frame;
            } else if (v.isPeriod(w.reg)) {
                v.releasedAt = fw.frame;
                // A period write ends the hold and is followed in the same frame by the stream's
                // current level for the voice.
                out.push_back({fw.frame, {w.chip, v.level(), static_cast<std::uint8_t>(image[w.chip][v.level()])}});
            }
        }
    }
    writes = std::move(out);

    // Voices that the song sets in its first frame after the lead-in sound as
    // they would have; the others are worth naming.
    std::string note;
    for (const auto& v : voices) {
        // Voices released by the frame after the lead-in are left out of the note.
        if (!v.held || (v.releasedAt && *v.releasedAt <= leadInFrame + 1)) continue;
        note += (note.empty() ? "" : ", ") + voiceName(v) +
                (v.releasedAt ? " from frame " + std::to_string(*v.releasedAt) : " never");
    }
    if (note.empty()) return std::nullopt;
    note = "SSG voices silent from the lead-in (frame " + std::to_string(leadInFrame) +
           ") until the stream sets them: " + note;
    return note;
}

}  // namespace

std::string kyrToVgmErrorMessage(KyrToVgmError error, const KyrToVgmErrorDetail& detail) {
    switch (error) {
        case KyrToVgmError::none: return "no error";
        // The words kyrtag uses for the same stream.
        case KyrToVgmError::unterminatedHeader: return tagErrorMessage(TagError::unterminatedHeader);
        case KyrToVgmError::tooLong:
            return "the song has " + std::to_string(detail.frames) + " frames; a VGM holds at most " +
                   std::to_string(MAX_VGM_FRAMES);
        case KyrToVgmError::moduleUnreadable: return "the module cannot be replayed: " + detail.fault;
        case KyrToVgmError::channelFails:
            // Numbers below CHANNEL_COUNT are channels, and the rest are voices offset by
            // CHANNEL_COUNT, as songFromModule reports them.
            return (detail.channel < kyr::CHANNEL_COUNT
                        ? "channel " + std::to_string(detail.channel)
                        : "voice " + std::string(kyr::voiceName(detail.channel - kyr::CHANNEL_COUNT))) +
                   ": " + detail.fault + " (code position " +
                   std::to_string(detail.position) + ")";
        case KyrToVgmError::loopOutsideSong:
            return "the loop frame " + std::to_string(detail.loopFrame) + " lies outside the song's " +
                   std::to_string(detail.frames) + " stream frames";
        case KyrToVgmError::tooLongSpaced:
            return "with writes " + std::to_string(detail.writeSpacing) +
                   " chip clocks apart the song runs longer than a VGM holds";
    }
    return "unknown error";
}

KyrKind detectKyrKind(std::span<const std::uint8_t> file) {
    const auto& sig = kyr::MODULE_SIGNATURE;
    // Any file without the module signature, an empty one included, is treated as a stream.
    if (file.size() >= sig.size() && std::equal(sig.begin(), sig.end(), file.begin())) return KyrKind::module;
    return KyrKind::stream;
}

SongResult songFromStream(std::span<const std::uint8_t> file, const StreamSongOptions& options) {
    SongResult result;
    const kyrplayer::KyrStream stream = kyrplayer::readStream(file);
    // Only an unterminated header fails here; every other header status goes on to the conversion.
    if (stream.header.status == kyr::HeaderStatus::unterminated) {
        result.error = KyrToVgmError::unterminatedHeader;
        return result;
    }
    // A stream's frame count is checked before any writes are copied.
    if (stream.frameCount > MAX_VGM_FRAMES) {
        failTooLong(result, stream.frameCount);
        return result;
    }
    DualYm2203Song& song = result.song;
    // Copies as many strings as both the song and the stream hold.
    for (std::size_t i = 0; i < song.strings.size() && i < stream.headerStrings.size(); ++i) {
        song.strings[i] = stream.headerStrings[i];
    }
    // The stream never writes the mixer; after reset it lets every tone and
    // noise through, so set what the converter means.
    song.setup = {{0, kyr::SSG_MIXER, kyr::STREAM_SSG_MIXERS[0]}, {1, kyr::SSG_MIXER, kyr::STREAM_SSG_MIXERS[1]}};
    song.frameCount = stream.frameCount;
    song.writes.reserve(stream.writes.size());
    for (const auto& frame : stream.frames) {
        for (const auto& w : stream.frameWrites(frame)) song.writes.push_back({frame.number, {w.chip, w.reg, w.value}});
    }
    // The last loop point wins, and a note names it when the stream holds more than one.
    if (!stream.loopPoints.empty()) song.loopFrame = stream.loopPoints.back();
    if (stream.loopPoints.size() > 1) {
        result.notes.push_back(std::to_string(stream.loopPoints.size()) + " loop points; the VGM loops from the last, frame " +
                               std::to_string(*song.loopFrame));
    }
    if (!stream.invalidCodes.empty()) {
        result.notes.push_back(std::to_string(stream.invalidCodes.size()) + " invalid code bytes skipped, the first in frame " +
                               std::to_string(stream.invalidCodes.front().frame));
    }
    if (stream.cutInsideItem) result.notes.push_back("the stream ends inside an item; that item is dropped");
    if (options.holdLeadInLevels) {
        if (auto note = holdLeadInLevels(song)) result.notes.push_back(std::move(*note));
    }
    return result;
}

SongResult songFromModule(std::span<const std::uint8_t> file) {
    SongResult result;
    const kyrplayer::ModuleFile module = kyrplayer::readModule(file);
    if (!module.ok()) {
        result.error = KyrToVgmError::moduleUnreadable;
        result.errorDetail.fault = module.errors.front();
        return result;
    }
    DualYm2203Song& song = result.song;
    for (std::size_t i = 0; i < song.strings.size() && i < module.headerStrings.size(); ++i) {
        song.strings[i] = module.headerStrings[i];
    }
    std::vector<kyrplayer::ChannelReplay> replays;
    // Each channel replays its own code.
    for (int ch = 0; ch < kyr::CHANNEL_COUNT; ++ch) replays.emplace_back(module.channelCode(ch), ch);
    // An extended module's voices beside them, with the mixers a player sets
    // at start (those the stream's preview sets) and channel 3's mode.
    std::vector<std::pair<int, kyrplayer::VoiceReplay>> voices;
    for (int v = 0; v < kyr::VOICE_SLOTS; ++v) {
        if (module.hasVoice(v)) voices.emplace_back(v, kyrplayer::VoiceReplay(module.voiceCode(v)));
    }
    if (module.extension.present()) {
        // Only an extended module adds start-up writes to the setup; otherwise the setup stays
        // empty.
        for (const kyr::VoiceWrite& w : kyr::voiceStartWrites(module.extension.channel3Modes)) {
            song.setup.push_back({w.chip, w.reg, w.value});
        }
    }
    std::int64_t frame = 0;
    kyrplayer::ChannelFrame channelFrame;
    kyrplayer::VoiceFrame voiceFrame;
    // Each pass advances every replay that has neither ended nor failed by one frame; the song
    // ends with the first pass in which none produced a frame.
    for (;; ++frame) {
        bool any = false;
        for (int ch = 0; ch < kyr::CHANNEL_COUNT; ++ch) {
            auto& replay = replays[static_cast<std::size_t>(ch)];
            if (replay.ended() || replay.error()) continue;
            if (!replay.next(channelFrame)) continue;
            any = true;
            // Each frame enters loopMarkFrames at most once and in ascending order, which the
            // binary_search in kyrToVgm depends on.
            if (channelFrame.loopMarks > 0 && (result.loopMarkFrames.empty() || result.loopMarkFrames.back() < frame)) {
                result.loopMarkFrames.push_back(frame);
            }
            // Channels are split between the chips in blocks of CHANNELS_PER_CHIP.
            const auto chip = static_cast<std::uint8_t>(ch / kyr::CHANNELS_PER_CHIP);
            for (const auto& w : kyrplayer::chipWrites(channelFrame, ch)) song.writes.push_back({frame, {chip, w.reg, w.value}});
        }
        for (auto& [voice, replay] : voices) {
            if (replay.ended() || replay.error() || !replay.next(voiceFrame)) continue;
            any = true;
            if (voiceFrame.loopMarks > 0 && (result.loopMarkFrames.empty() || result.loopMarkFrames.back() < frame)) {
                result.loopMarkFrames.push_back(frame);
            }
            for (const auto& w : kyrplayer::voiceChipWrites(voiceFrame, voice)) {
                song.writes.push_back({frame, {w.chip, w.reg, w.value}});
            }
        }
        if (!any) break;
        // Checked after each frame; frame + 1 frames have been produced by then.
        if (frame >= MAX_VGM_FRAMES) {
            failTooLong(result, frame + 1);
            return result;
        }
    }
    song.frameCount = frame;
    // A loop mark at or before MODULE_FIRST_FRAME gives no loop.
    if (!result.loopMarkFrames.empty() && result.loopMarkFrames.back() > MODULE_FIRST_FRAME) {
        song.loopFrame = result.loopMarkFrames.back();
    }
    // Errors are read only after the whole replay, and the first failing channel is reported, then
    // the first failing voice.
    for (int ch = 0; ch < kyr::CHANNEL_COUNT; ++ch) {
        const auto& error = replays[static_cast<std::size_t>(ch)].error();
        if (error) {
            result.error = KyrToVgmError::channelFails;
            result.errorDetail.channel = ch;
            result.errorDetail.position = error->position;
            result.errorDetail.fault = error->message;
            return result;
        }
    }
    for (const auto& [voice, replay] : voices) {
        if (const auto& error = replay.error()) {
            result.error = KyrToVgmError::channelFails;
            result.errorDetail.channel = kyr::CHANNEL_COUNT + voice;
            result.errorDetail.position = error->position;
            result.errorDetail.fault = error->message;
            return result;
        }
    }
    if (voices.empty()) {
        result.notes.push_back("a module without SSG voices holds the six FM channels only: the VGM has no SSG part");
    } else if (auto note = holdLeadInLevels(song)) {
        // As the stream's preview plays the lead-in, so that the two sound alike.
        result.notes.push_back(std::move(*note));
    }
    return result;
}

namespace {

// Zero samples emit nothing, and exactly one frame's samples a one-byte frame wait. Up to 16
// samples take one short wait; longer waits go out in pieces of at most 0xFFFF, so 70000 becomes
// 65535 and then 4465.
void appendWait(std::vector<std::uint8_t>& out, std::uint64_t samples) {
    while (samples > 0) {
        if (samples == SAMPLES_PER_FRAME) {
            out.push_back(VGM_WAIT_NTSC_FRAME);
            return;
        }
        if (samples <= 16) {
            out.push_back(static_cast<std::uint8_t>(VGM_SHORT_WAIT_BASE + samples - 1));
            return;
        }
        const auto part = static_cast<std::uint16_t>(std::min<std::uint64_t>(samples, 0xFFFF));
        out.push_back(VGM_WAIT);
        out.push_back(static_cast<std::uint8_t>(part & 0xFF));
        out.push_back(static_cast<std::uint8_t>(part >> 8));
        samples -= part;
    }
}

// Each write's sample when every chip takes one write per `spacing` chip
// clocks: a frame's writes start at the frame's first sample, a chip's next
// write waits for its previous one (past the frame's end, if need be, which
// delays that chip's next frame), and the two chips are written side by side.
std::vector<std::uint64_t> spacedWriteSamples(const DualYm2203Song& song, kyr::TargetClock clock, std::uint32_t spacing) {
    // Time in units of 1 / (sample rate * clock) seconds: a sample is `clock`
    // units, a chip clock VGM_SAMPLE_RATE units, both exact.
    const auto clockHz = static_cast<std::uint64_t>(clock.hz());
    // Bounded, so that no input's count of writes can carry the time past 64 bits.
    const std::uint64_t gap = std::uint64_t{std::min(spacing, MAX_WRITE_SPACING)} * VGM_SAMPLE_RATE;
    std::array<std::uint64_t, CHIPS> freeAt{};
    std::vector<std::uint64_t> samples;
    samples.reserve(song.writes.size());
    for (const auto& fw : song.writes) {
        // Frame f starts at sample f * SAMPLES_PER_FRAME, and this is that sample in clock-scaled
        // units.
        const std::uint64_t frameStart = static_cast<std::uint64_t>(fw.frame) * SAMPLES_PER_FRAME * clockHz;
        // A chip number out of range shares chip 0's slot.
        std::uint64_t& chipFree = freeAt[fw.write.chip < CHIPS ? fw.write.chip : 0];
        // A write waits for its frame's start and for the chip's previous write to finish;
        // dividing by clockHz rounds its time down to a whole sample.
        const std::uint64_t at = std::max(frameStart, chipFree);
        chipFree = at + gap;
        samples.push_back(at / clockHz);
    }
    return samples;
}

}  // namespace

std::vector<std::uint8_t> writeVgm(const DualYm2203Song& song, kyr::TargetClock clock, std::uint32_t writeSpacing) {
    std::vector<std::uint8_t> out(VGM_151_HEADER_SIZE, 0);
    std::copy(VGM_MAGIC.begin(), VGM_MAGIC.end(), out.begin());
    putLe32(out, VGM_VERSION_FIELD, VGM_WRITTEN_VERSION);
    putLe32(out, VGM_RATE_FIELD, FRAMES_PER_SECOND);
    putLe32(out, VGM_DATA_OFFSET_FIELD, static_cast<std::uint32_t>(VGM_151_HEADER_SIZE - VGM_DATA_OFFSET_FIELD));
    // The set second-chip bit declares two YM2203s, both at the clock given.
    putLe32(out, VGM_YM2203_CLOCK, static_cast<std::uint32_t>(clock.hz()) | VGM_SECOND_CHIP_BIT);
    out[VGM_AY8910_FLAGS_YM2203] = AY_FLAGS_LEGACY_OUTPUT;

    // The setup writes come first, at sample 0, before any wait.
    for (const auto& w : song.setup) appendWrite(out, w);
    // A loop frame outside the song leaves the header's loop fields at 0.
    const bool loops = song.loopFrame && *song.loopFrame >= 0 && *song.loopFrame < song.frameCount;
    std::size_t loopOffset = 0;
    std::uint64_t totalSamples = static_cast<std::uint64_t>(song.frameCount) * SAMPLES_PER_FRAME;
    std::uint64_t loopSample = 0;
    if (writeSpacing == 0) {
        std::size_t next = 0;
        for (std::int64_t frame = 0; frame < song.frameCount; ++frame) {
            if (loops && frame == *song.loopFrame) loopOffset = out.size();
            std::size_t end = next;
            while (end < song.writes.size() && song.writes[end].frame <= frame) ++end;
            for (std::size_t i = next; i < end; ++i) {
                if (song.writes[i].write.reg != kyr::KEY_REGISTER) appendWrite(out, song.writes[i].write);
            }
            // Key writes go after the frame's other writes, so each note starts with its registers
            // already set.
            for (std::size_t i = next; i < end; ++i) {
                if (song.writes[i].write.reg == kyr::KEY_REGISTER) appendWrite(out, song.writes[i].write);
            }
            next = end;
            // Every frame ends with one frame wait, empty frames included, so the body lasts
            // frameCount frames.
            out.push_back(VGM_WAIT_NTSC_FRAME);
        }
    } else {
        // Spaced writes keep the song's order within each chip (a player's:
        // a channel's key-off, its registers, its key-on); keys need not wait
        // for the frame's end, as the chip takes them one at a time.
        const std::vector<std::uint64_t> samples = spacedWriteSamples(song, clock, writeSpacing);
        std::vector<std::size_t> order(song.writes.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        // The stable sort keeps the song's order among writes due at the same sample.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return samples[a] < samples[b]; });
        // The song is lengthened when spaced writes run past its last frame.
        if (!order.empty()) totalSamples = std::max(totalSamples, samples[order.back()] + 1);
        if (loops) loopSample = static_cast<std::uint64_t>(*song.loopFrame) * SAMPLES_PER_FRAME;
        bool loopMarked = !loops;
        std::uint64_t now = 0;
        // The loop mark is placed at the loop sample itself, splitting a wait if need be: from 100
        // with the loop at 735 and a write at 900 it emits waits of 635 and 165 around the mark.
        const auto advanceTo = [&](std::uint64_t sample) {
            if (!loopMarked && sample >= loopSample) {
                appendWait(out, loopSample - now);
                now = loopSample;
                loopOffset = out.size();
                loopMarked = true;
            }
            appendWait(out, sample - now);
            now = sample;
        };
        for (const std::size_t i : order) {
            advanceTo(samples[i]);
            appendWrite(out, song.writes[i].write);
        }
        // The final advance emits the trailing wait, and the loop mark when the loop falls after
        // the last write.
        advanceTo(totalSamples);
    }
    out.push_back(VGM_END);

    // The GD3 offset is taken before the tag is appended; every offset below is counted from its
    // own field.
    const std::size_t gd3 = out.size();
    appendGd3(out, song.strings);
    putLe32(out, VGM_EOF_FIELD, static_cast<std::uint32_t>(out.size() - VGM_EOF_FIELD));
    putLe32(out, VGM_GD3_FIELD, static_cast<std::uint32_t>(gd3 - VGM_GD3_FIELD));
    putLe32(out, VGM_TOTAL_SAMPLES_FIELD, static_cast<std::uint32_t>(totalSamples));
    if (loops) {
        putLe32(out, VGM_LOOP_OFFSET_FIELD, static_cast<std::uint32_t>(loopOffset - VGM_LOOP_OFFSET_FIELD));
        // The loop length runs from the loop frame's first sample to the end, extended end
        // included.
        putLe32(out, VGM_LOOP_SAMPLES_FIELD,
                static_cast<std::uint32_t>(totalSamples - static_cast<std::uint64_t>(*song.loopFrame) * SAMPLES_PER_FRAME));
    }
    return out;
}

// Every option except the clock keeps its default.
VgmConversion kyrToVgm(std::span<const std::uint8_t> file, kyr::TargetClock clock) {
    PreviewOptions options;
    options.clock = clock;
    return kyrToVgm(file, options);
}

VgmConversion kyrToVgm(std::span<const std::uint8_t> file, const PreviewOptions& options) {
    VgmConversion out;
    out.kind = detectKyrKind(file);
    const bool module = out.kind == KyrKind::module;
    SongResult song = module ? songFromModule(file) : songFromStream(file, options.streamSong);
    out.notes = std::move(song.notes);
    if (!song.ok()) {
        out.error = song.error;
        out.errorDetail = std::move(song.errorDetail);
        return out;
    }
    // Stream frame k is module frame k + 1.
    const std::int64_t streamToSong = module ? MODULE_FIRST_FRAME : 0;
    std::optional<std::int64_t>& loopFrame = song.song.loopFrame;
    switch (options.loop.kind) {
        case LoopChoice::Kind::none:
            loopFrame.reset();
            break;
        case LoopChoice::Kind::streamFrame:
            // The chosen frame is given in stream numbering and shifted into the song's.
            loopFrame = options.loop.frame + streamToSong;
            break;
        case LoopChoice::Kind::fromInput:
            // For a module with its stream, the stream's last loop point decides, and the module's
            // loop marks are only checked against it. Otherwise the loop the song found stands.
            if (module && options.stream) {
                const kyrplayer::KyrStream stream = kyrplayer::readStream(*options.stream);
                loopFrame.reset();
                if (!stream.loopPoints.empty()) loopFrame = stream.loopPoints.back() + streamToSong;
                const auto& marks = song.loopMarkFrames;
                if (loopFrame && !std::binary_search(marks.begin(), marks.end(), *loopFrame)) {
                    out.notes.push_back("the stream loops from frame " + std::to_string(stream.loopPoints.back()) +
                                        " but the module has no loop mark there; it was compiled from another stream");
                } else if (!loopFrame && !marks.empty() && marks.back() > MODULE_FIRST_FRAME) {
                    out.notes.push_back("the stream has no loop point but the module has a loop mark at frame " +
                                        std::to_string(marks.back()) + "; it was compiled from another stream");
                }
            }
            break;
    }
    // A chosen loop frame outside the song is reported in stream numbering.
    if (loopFrame && (*loopFrame < 0 || *loopFrame >= song.song.frameCount)) {
        out.error = KyrToVgmError::loopOutsideSong;
        out.errorDetail.loopFrame = *loopFrame - streamToSong;
        out.errorDetail.frames = song.song.frameCount - streamToSong;
        return out;
    }
    // Spacing can push writes past the longest song a VGM holds even when the frame count fits.
    if (options.writeSpacing > 0) {
        const std::vector<std::uint64_t> samples = spacedWriteSamples(song.song, options.clock, options.writeSpacing);
        const std::uint64_t last = samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end());
        if (last >= static_cast<std::uint64_t>(MAX_VGM_FRAMES) * SAMPLES_PER_FRAME) {
            out.error = KyrToVgmError::tooLongSpaced;
            out.errorDetail.writeSpacing = options.writeSpacing;
            return out;
        }
    }
    out.frames = song.song.frameCount;
    out.loopFrame = loopFrame;
    out.vgm = writeVgm(song.song, options.clock, options.writeSpacing);
    return out;
}

}  // namespace kyrformats
