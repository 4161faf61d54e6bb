#include "kyrformats/kyr_to_vgm.hpp"

#include <algorithm>

#include "bytes.hpp"
#include "kyr/module_format.hpp"
#include "kyr/ym_registers.hpp"
#include "kyrformats/text.hpp"
#include "kyrformats/vgm_format.hpp"
#include "kyrplayer/module_file.hpp"
#include "kyrplayer/replay.hpp"
#include "kyrplayer/stream.hpp"

namespace kyrformats {

using detail::appendLe32;
using detail::putLe32;

namespace {

constexpr std::uint32_t VGM_WRITTEN_VERSION = 0x151;
constexpr std::uint8_t AY_FLAGS_LEGACY_OUTPUT = 0x01;  // the default of the YM2203's SSG flags

std::string tooLong(std::int64_t frames) {
    return "the song has " + std::to_string(frames) + " frames; a VGM holds at most " + std::to_string(MAX_VGM_FRAMES);
}

void appendGd3(std::vector<std::uint8_t>& out, const std::array<std::string, 3>& strings) {
    std::array<std::string, GD3_FIELD_COUNT> fields;
    fields[GD3_TRACK] = strings[0];
    fields[GD3_AUTHOR] = strings[1];
    fields[GD3_NOTES] = strings[2];
    fields[GD3_RIPPER] = "kyr2vgm";
    std::vector<std::uint8_t> text;
    for (const auto& field : fields) {
        const auto units = textToUtf16le(field);
        text.insert(text.end(), units.begin(), units.end());
        text.push_back(0);
        text.push_back(0);
    }
    out.insert(out.end(), GD3_MAGIC.begin(), GD3_MAGIC.end());
    appendLe32(out, GD3_VERSION);
    appendLe32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

void appendWrite(std::vector<std::uint8_t>& out, const kyr::ChipWrite& w) {
    out.push_back(w.chip == 0 ? VGM_YM2203_WRITE : VGM_SECOND_YM2203_WRITE);
    out.push_back(w.reg);
    out.push_back(w.value);
}

}  // namespace

KyrKind detectKyrKind(std::span<const std::uint8_t> file) {
    const auto& sig = kyr::MODULE_SIGNATURE;
    if (file.size() >= sig.size() && std::equal(sig.begin(), sig.end(), file.begin())) return KyrKind::module;
    return KyrKind::stream;
}

SongResult songFromStream(std::span<const std::uint8_t> file) {
    SongResult result;
    const kyrplayer::KyrStream stream = kyrplayer::readStream(file);
    if (stream.header.status == kyr::HeaderStatus::unterminated) {
        result.error = "the stream starts with \"KYRD\" but its three header strings run to the end of the file";
        return result;
    }
    if (stream.frameCount > MAX_VGM_FRAMES) {
        result.error = tooLong(stream.frameCount);
        return result;
    }
    DualYm2203Song& song = result.song;
    for (std::size_t i = 0; i < song.strings.size() && i < stream.headerStrings.size(); ++i) {
        song.strings[i] = stream.headerStrings[i];
    }
    // The stream never writes the mixer; after reset it lets every tone and
    // noise through, so set what the converter means.
    song.setup = {{0, kyr::SSG_MIXER, CHIP0_MIXER}, {1, kyr::SSG_MIXER, CHIP1_MIXER}};
    song.frameCount = stream.frameCount;
    song.writes.reserve(stream.writes.size());
    for (const auto& frame : stream.frames) {
        for (const auto& w : stream.frameWrites(frame)) song.writes.push_back({frame.number, {w.chip, w.reg, w.value}});
    }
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
    return result;
}

SongResult songFromModule(std::span<const std::uint8_t> file) {
    SongResult result;
    const kyrplayer::ModuleFile module = kyrplayer::readModule(file);
    if (!module.ok()) {
        result.error = "the module cannot be replayed: " + module.errors.front();
        return result;
    }
    DualYm2203Song& song = result.song;
    for (std::size_t i = 0; i < song.strings.size() && i < module.headerStrings.size(); ++i) {
        song.strings[i] = module.headerStrings[i];
    }
    std::vector<kyrplayer::ChannelReplay> replays;
    for (int ch = 0; ch < kyr::CHANNEL_COUNT; ++ch) replays.emplace_back(module.channelCode(ch), ch);
    std::int64_t frame = 0;
    kyrplayer::ChannelFrame channelFrame;
    for (;; ++frame) {
        bool any = false;
        for (int ch = 0; ch < kyr::CHANNEL_COUNT; ++ch) {
            auto& replay = replays[static_cast<std::size_t>(ch)];
            if (replay.ended() || replay.error()) continue;
            if (!replay.next(channelFrame)) continue;
            any = true;
            if (channelFrame.loopMarks > 0 && (!song.loopFrame || *song.loopFrame < frame)) song.loopFrame = frame;
            const auto chip = static_cast<std::uint8_t>(ch / kyr::CHANNELS_PER_CHIP);
            for (const auto& w : kyrplayer::chipWrites(channelFrame, ch)) song.writes.push_back({frame, {chip, w.reg, w.value}});
        }
        if (!any) break;
        if (frame >= MAX_VGM_FRAMES) {
            result.error = tooLong(frame + 1);
            return result;
        }
    }
    song.frameCount = frame;
    for (int ch = 0; ch < kyr::CHANNEL_COUNT; ++ch) {
        const auto& error = replays[static_cast<std::size_t>(ch)].error();
        if (error) {
            result.error = "channel " + std::to_string(ch) + ": " + error->message + " (code position " +
                           std::to_string(error->position) + ")";
            return result;
        }
    }
    result.notes.push_back("a module holds the six FM channels only: the VGM has no SSG part");
    return result;
}

std::vector<std::uint8_t> writeVgm(const DualYm2203Song& song, std::uint32_t clock) {
    std::vector<std::uint8_t> out(VGM_151_HEADER_SIZE, 0);
    std::copy(VGM_MAGIC.begin(), VGM_MAGIC.end(), out.begin());
    putLe32(out, VGM_VERSION_FIELD, VGM_WRITTEN_VERSION);
    putLe32(out, VGM_RATE_FIELD, FRAMES_PER_SECOND);
    putLe32(out, VGM_DATA_OFFSET_FIELD, static_cast<std::uint32_t>(VGM_151_HEADER_SIZE - VGM_DATA_OFFSET_FIELD));
    putLe32(out, VGM_YM2203_CLOCK, (clock & VGM_CLOCK_MASK) | VGM_SECOND_CHIP_BIT);
    out[VGM_AY8910_FLAGS_YM2203] = AY_FLAGS_LEGACY_OUTPUT;

    for (const auto& w : song.setup) appendWrite(out, w);
    const bool loops = song.loopFrame && *song.loopFrame >= 0 && *song.loopFrame < song.frameCount;
    std::size_t loopOffset = 0;
    std::size_t next = 0;
    for (std::int64_t frame = 0; frame < song.frameCount; ++frame) {
        if (loops && frame == *song.loopFrame) loopOffset = out.size();
        for (; next < song.writes.size() && song.writes[next].frame <= frame; ++next) appendWrite(out, song.writes[next].write);
        out.push_back(VGM_WAIT_NTSC_FRAME);
    }
    out.push_back(VGM_END);

    const std::size_t gd3 = out.size();
    appendGd3(out, song.strings);
    putLe32(out, VGM_EOF_FIELD, static_cast<std::uint32_t>(out.size() - VGM_EOF_FIELD));
    putLe32(out, VGM_GD3_FIELD, static_cast<std::uint32_t>(gd3 - VGM_GD3_FIELD));
    putLe32(out, VGM_TOTAL_SAMPLES_FIELD, static_cast<std::uint32_t>(song.frameCount * SAMPLES_PER_FRAME));
    if (loops) {
        putLe32(out, VGM_LOOP_OFFSET_FIELD, static_cast<std::uint32_t>(loopOffset - VGM_LOOP_OFFSET_FIELD));
        putLe32(out, VGM_LOOP_SAMPLES_FIELD,
                static_cast<std::uint32_t>((song.frameCount - *song.loopFrame) * SAMPLES_PER_FRAME));
    }
    return out;
}

VgmConversion kyrToVgm(std::span<const std::uint8_t> file, std::uint32_t clock) {
    VgmConversion out;
    if (clock == 0 || clock > MAX_YM2203_CLOCK) {
        out.error = "the clock must lie between 1 and " + std::to_string(MAX_YM2203_CLOCK) + " Hz";
        return out;
    }
    out.kind = detectKyrKind(file);
    SongResult song = out.kind == KyrKind::module ? songFromModule(file) : songFromStream(file);
    out.notes = std::move(song.notes);
    if (!song.ok()) {
        out.error = song.error;
        return out;
    }
    out.frames = song.song.frameCount;
    out.loopFrame = song.song.loopFrame;
    out.vgm = writeVgm(song.song, clock);
    return out;
}

}  // namespace kyrformats
