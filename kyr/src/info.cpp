/*
 * Builds the text report for one file: describeFile reads the whole file, detects its input kind,
 * writes a first line with the path, kind name and size, and then appends the lines of one
 * describer for that kind. VGM and VGZ input is first converted to GYM, and falls back to reading
 * only the VGM header when conversion fails or finds no YM2612. GYM logs are walked command by
 * command, while streams and modules go through the player's readers. DAC counts come from running
 * the build's own song stages. A readable flag set by the describers decides, together with the
 * detected kind, whether FileInfo::known ends true.
 */
#include "kyrbuild/info.hpp"

#include <algorithm>
#include <cstdio>

#include "kyr/number_text.hpp"
#include "kyrbuild/song_stages.hpp"
#include "kyrformats/gzip.hpp"
#include "kyrformats/vgm_reader.hpp"
#include "kyrplayer/replay.hpp"
#include "kyr/gym_format.hpp"
#include "kyrformats/vgm_format.hpp"
#include "kyrformats/vgm_to_gym.hpp"
#include "kyr/bytes.hpp"
#include "kyr/ssg_voice.hpp"
#include "kyrplayer/module_file.hpp"
#include "kyrplayer/stream.hpp"
#include "kyrbuild/song_report.hpp"
#include "kyr/display_text.hpp"
#include "kyr/file_io.hpp"
#include "kyr/input_kind.hpp"
#include "kyr/stream_format.hpp"
#include "kyr/channel_walk.hpp"

namespace kyrbuild {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t MAX_INFO_BYTES = kyr::MAX_SONG_FILE_SIZE;

// A tag or header string from the file, as text for people.
std::string quoted(const std::string& bytes) { return "\"" + kyr::displayText(bytes) + "\""; }

// Seconds come from frames divided by FRAMES_PER_SECOND, followed by the raw count; only exactly 1
// takes the singular "frame", so 0 prints "0 frames".
std::string lengthLine(std::int64_t frames) {
    return "length: " + kyr::lengthText(static_cast<double>(frames) / kyr::FRAMES_PER_SECOND) + " (" + std::to_string(frames) + (frames == 1 ? " frame)\n" : " frames)\n");
}

// The DAC writes kyr build counts for this song (DAC streams included): the
// same stages, up to the stream.
std::int64_t dacWritesAsBuilt(std::span<const std::uint8_t> bytes, kyr::InputKind kind) {
    SongReading song = readSong(bytes, kind);
    // Any song that cannot be read or converted counts as 0, so a broken song shows a zero rather
    // than an error line.
    if (!song.read || !convertToStream(song.work)) return 0;
    return song.work.report.warnings.dacWritesDropped;
}

// A VGM without a YM2612 (a preview of two YM2203s, a PSG song): what its header says.
std::string describeVgmHeader(std::span<const std::uint8_t> bytes, bool& readable) {
    std::span<const std::uint8_t> vgm = bytes;
    // Declared outside the gzip branch because vgm may point into inflated.bytes, which must
    // outlive the header reading below.
    kyrformats::InflateResult inflated;
    if (bytes.size() >= 2 && bytes[0] == kyr::GZIP_SIGNATURE[0] && bytes[1] == kyr::GZIP_SIGNATURE[1]) {
        inflated = kyrformats::inflateGzip(bytes);
        if (!inflated.ok()) return "cannot be read: " + inflated.errorMessage() + "\n";
        vgm = inflated.bytes;
    }
    const auto read = kyrformats::readVgmHeader(vgm);
    if (!read.ok()) return "cannot be read: " + read.errorMessage() + "\n";
    // Set only once the header parses; both failure returns leave the caller's false in place.
    readable = true;
    const auto& header = *read.header;
    std::string text = "version: " + kyrformats::versionText(header.version) + "\n";
    text += "length: " + kyr::lengthText(static_cast<double>(header.totalSamples) / kyrformats::VGM_SAMPLE_RATE) + "\n";
    text += "chips:";
    for (const auto& chip : header.chips) {
        text += " " + chip.name + (chip.second ? " x2" : "") + " at " + kyr::groupDigits(chip.clock) + " Hz";
    }
    text += header.chips.empty() ? " none\n" : "\n";
    // YM2203 without YM2612 is what marks the module preview case.
    if (header.chip("YM2203") && !header.chip("YM2612")) text += "a preview of a module (two YM2203s)\n";
    text += std::string("loop: ") + (header.loops() ? "yes" : "none") + "\n";
    return text;
}

std::string describeVgm(std::span<const std::uint8_t> bytes, kyr::InputKind kind, bool& readable) {
    const auto vgm = kyrformats::vgmToGym(bytes);
    // Both a failed conversion and a song without YM2612 go to the header reading, which then
    // decides readable on its own.
    if (!vgm.ok() || !vgm.hasYm2612) return describeVgmHeader(bytes, readable);
    readable = true;
    std::string text = "version: " + kyrformats::versionText(vgm.version) + (vgm.compressed ? " (gzip)" : "") + "\n";
    text += lengthLine(vgm.frames);
    text += "title: " + quoted(vgm.tag.pick(kyrformats::GD3_TRACK)) + "\n";
    text += "author: " + quoted(vgm.tag.pick(kyrformats::GD3_AUTHOR)) + "\n";
    text += "game: " + quoted(vgm.tag.pick(kyrformats::GD3_GAME)) + "\n";
    // The loop is an optional frame of the converted GYM log, not a VGM sample position.
    text += vgm.loopFrame ? "loop: GYM frame " + std::to_string(*vgm.loopFrame) + "\n" : "loop: none\n";
    text += "FM (YM2612): " + std::string(vgm.hasYm2612 ? "yes" : "no") + ", writes " + kyr::groupDigits(static_cast<std::uint64_t>(vgm.portWrites)) +
            "; PSG writes " + kyr::groupDigits(static_cast<std::uint64_t>(vgm.psgWrites)) + "\n";
    // Given the original bytes and kind, so the song stages do their own gzip handling for VGZ.
    text += "DAC writes: " + kyr::groupDigits(static_cast<std::uint64_t>(dacWritesAsBuilt(bytes, kind))) +
            " (drums and samples: not in a module)\n";
    return text;
}

std::string describeGym(std::span<const std::uint8_t> bytes, bool header) {
    // The header skip is clamped to the file size, so a file shorter than a header walks nothing
    // instead of starting past its end.
    kyr::GymWalk walk(bytes, header ? std::min(bytes.size(), kyr::GYM_HEADER_SIZE) : 0);
    kyr::GymCommand command;
    // The whole log is walked only for its frame count and for where and why the walk stopped.
    while (walk.next(command)) {}
    std::string stop;
    // Only an unknown command or a cut-short command produce a stop text; any other stop adds no
    // line.
    if (walk.stop() == kyr::GymWalkStop::unknownCommand) {
        stop = "unknown command " + std::to_string(walk.stopCommand()) + " at byte " + std::to_string(walk.position());
    } else if (walk.stop() == kyr::GymWalkStop::cutShort) {
        stop = "a command cut short at byte " + std::to_string(walk.position());
    }
    std::string text = lengthLine(walk.frames());
    if (header) {
        text += "title: " + quoted(kyr::gymHeaderText(bytes, kyr::GYM_SONG_FIELD)) + "\n";
        text += "game: " + quoted(kyr::gymHeaderText(bytes, kyr::GYM_GAME_FIELD)) + "\n";
    }
    text += "DAC writes: " +
            kyr::groupDigits(static_cast<std::uint64_t>(
                dacWritesAsBuilt(bytes, header ? kyr::InputKind::gymLog : kyr::InputKind::rawGymLog))) +
            "\n";
    if (!stop.empty()) text += "commands end at " + stop + "\n";
    return text;
}

std::string describeStream(std::span<const std::uint8_t> bytes) {
    const auto stream = kyrplayer::readStream(bytes);
    std::string text = lengthLine(stream.frameCount);
    static constexpr const char* NAMES[] = {"title", "author", "comment"};
    if (stream.header.hasHeader) {
        // At most three header strings are named, by position: title, author, comment. Any further
        // strings are not shown.
        for (std::size_t i = 0; i < stream.headerStrings.size() && i < 3; ++i) {
            text += std::string(NAMES[i]) + ": " + quoted(stream.headerStrings[i]) + "\n";
        }
    } else {
        text += "header: none\n";
    }
    if (stream.loopPoints.empty()) {
        text += "loop: none\n";
    } else {
        text += "loop: frame";
        for (const auto frame : stream.loopPoints) text += " " + std::to_string(frame);
        text += "\n";
    }
    text += "register writes: " + std::to_string(stream.writes.size()) + "\n";
    // Invalid codes and a cut inside an item are shown only when present.
    if (!stream.invalidCodes.empty()) text += "invalid code bytes: " + std::to_string(stream.invalidCodes.size()) + "\n";
    if (stream.cutInsideItem) text += "ends inside an item\n";
    return text;
}

std::string describeModule(std::span<const std::uint8_t> bytes, bool& sound) {
    const auto module = kyrplayer::readModule(bytes);
    static constexpr const char* NAMES[] = {"title", "author", "comment"};
    std::string text;
    for (std::size_t i = 0; i < module.headerStrings.size() && i < 3; ++i) {
        text += std::string(NAMES[i]) + ": " + quoted(module.headerStrings[i]) + "\n";
    }
    text += "channel code bytes:";
    // A negative code size is printed as "?".
    for (const auto size : module.codeSizes) text += " " + (size < 0 ? std::string("?") : std::to_string(size));
    text += "\n";
    if (module.extension.present()) {
        std::string voices;
        for (int v = 0; v < kyr::VOICE_SLOTS; ++v) {
            if (!module.hasVoice(v)) continue;
            const auto size = module.voiceCodeSizes[static_cast<std::size_t>(v)];
            voices += (voices.empty() ? " " : ", ") + std::string(kyr::voiceName(v)) + " " +
                      (size < 0 ? std::string("?") : std::to_string(size));
        }
        text += "SSG voice bytes:" + (voices.empty() ? std::string(" none") : voices) + "\n";
        // Only the first entry of channel3Modes is shown, and only when it is nonzero.
        if (const std::uint8_t mode = module.extension.channel3Modes[0]; mode != 0) {
            text += "channel 3 mode: " + kyr::hexByte(mode, "0x") + " (register 0x27 of chip 0)\n";
        }
    }
    // Sound as the players' load-time checks judge it: the layout, then every
    // channel code through the channel walk they accept exactly.
    sound = module.ok();
    std::string walkErrors;
    // Because the loop tests sound, it stops at the first channel that fails to expand, so at most
    // one walk error is listed.
    for (int c = 0; sound && c < kyr::CHANNEL_COUNT; ++c) {
        const kyr::Expansion walk = kyr::expandChannelCode(module.channelCode(c));
        if (!walk.ok()) {
            sound = false;
            walkErrors += "  error: channel " + std::to_string(c + 1) + ": " +
                          std::string(kyr::expandErrorMessage(walk.error)) + "\n";
        }
    }
    if (sound) {
        // Module frame 0 is a leading empty frame; the loop mark before module
        // frame k + 1 is the stream's loop point at frame k.
        kyrplayer::ChannelReplay replay(module.channelCode(0), 0);
        kyrplayer::ChannelFrame frame;
        std::int64_t index = 0;
        std::optional<std::int64_t> loopFrame;
        while (replay.next(frame)) {
            // The last loop mark wins. A mark seen in module frame 5 gives stream loop frame 4,
            // and one in frame 0 gives -1, which the loop line treats as no loop point.
            if (frame.loopMarks > 0) loopFrame = index - 1;
            ++index;
        }
        // After a replay error there are no length or loop lines, but the layout is still reported
        // as sound.
        if (!replay.error()) {
            // index counts the leading empty frame, so the length is index - 1, clamped to 0 when
            // replay produced no frame.
            text += lengthLine(std::max<std::int64_t>(index - 1, 0));
            text += loopFrame && *loopFrame > 0 ? "loop: frame " + std::to_string(*loopFrame) + "\n"
                                                : "loop: from the start (the preview plays once)\n";
        }
    }
    // Lines are written in this order: verdict, layout errors, channel walk errors, then notes.
    text += "layout: " + std::string(sound ? "sound" : "broken") + "\n";
    for (const auto& error : module.errors) text += "  error: " + error + "\n";
    text += walkErrors;
    for (const auto& note : module.notes) text += "  note: " + note + "\n";
    return text;
}

}  // namespace

FileInfo describeFile(const std::filesystem::path& path) {
    FileInfo info;
    const auto read = kyr::readWholeFile(path, MAX_INFO_BYTES);
    if (!read.ok()) {
        // On a read failure the report is this one line, and info.known keeps its default.
        info.text = kyr::displayText(path.string() + ": " + kyr::describe(read.failure)) + "\n";
        return info;
    }
    const kyr::InputKind kind = kyr::detectInputKind(read.bytes);
    info.text = kyr::displayText(path.string()) + ": " + std::string(kyr::inputKindName(kind)) + ", " + std::to_string(read.bytes.size()) +
                " bytes\n";
    // Empty and unknown files are never known; other kinds can still lose this below through
    // readable.
    info.known = kind != kyr::InputKind::unknown && kind != kyr::InputKind::empty;
    bool readable = true;
    switch (kind) {
        case kyr::InputKind::vgm:
        case kyr::InputKind::gzip:
            // VGM input starts unreadable and only its describers can set readable to true.
            readable = false;
            info.text += describeVgm(read.bytes, kind, readable);
            break;
        case kyr::InputKind::gymLog: info.text += describeGym(read.bytes, true); break;
        case kyr::InputKind::rawGymLog: info.text += describeGym(read.bytes, false); break;
        case kyr::InputKind::kyrStream: info.text += describeStream(read.bytes); break;
        case kyr::InputKind::module: info.text += describeModule(read.bytes, readable); break;
        case kyr::InputKind::empty:
        case kyr::InputKind::unknown: break;
    }
    // known ends true only for a detected kind whose describer left readable true.
    info.known = info.known && readable;
    return info;
}

}  // namespace kyrbuild
