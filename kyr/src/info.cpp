#include "kyrbuild/info.hpp"

#include <algorithm>
#include <cstdio>

#include "kyrconv/convert.hpp"
#include "kyr/gym_format.hpp"
#include "kyrformats/vgm_format.hpp"
#include "kyrformats/vgm_to_gym.hpp"
#include "kyrplayer/module_file.hpp"
#include "kyrplayer/stream.hpp"
#include "kyrbuild/song_report.hpp"
#include "kyr/file_io.hpp"
#include "kyr/input_kind.hpp"

namespace kyrbuild {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t MAX_INFO_BYTES = std::uint64_t{512} << 20;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string lengthLine(std::int64_t frames) {
    return "length: " + formatLength(static_cast<double>(frames) / 60.0) + " (" + std::to_string(frames) + (frames == 1 ? " frame)\n" : " frames)\n");
}

std::string describeVgm(std::span<const std::uint8_t> bytes) {
    const auto vgm = kyrformats::vgmToGym(bytes);
    if (!vgm.ok()) return "cannot be read: " + vgm.error + "\n";
    std::string text = "version: " + kyrformats::versionText(vgm.version) + (vgm.compressed ? " (gzip)" : "") + "\n";
    text += lengthLine(vgm.frames);
    text += "title: " + quoted(vgm.tag.pick(kyrformats::GD3_TRACK)) + "\n";
    text += "author: " + quoted(vgm.tag.pick(kyrformats::GD3_AUTHOR)) + "\n";
    text += "game: " + quoted(vgm.tag.pick(kyrformats::GD3_GAME)) + "\n";
    text += vgm.loopFrame ? "loop: GYM frame " + std::to_string(*vgm.loopFrame) + "\n" : "loop: none\n";
    text += "FM (YM2612): " + std::string(vgm.hasYm2612 ? "yes" : "no") + ", writes " + std::to_string(vgm.portWrites) +
            " (DAC " + std::to_string(vgm.dacWrites) + "); PSG writes " + std::to_string(vgm.psgWrites) + "\n";
    return text;
}

std::string describeGym(std::span<const std::uint8_t> bytes, bool header) {
    std::int64_t frames = 0;
    std::size_t pos = header ? std::min(bytes.size(), kyr::GYM_HEADER_SIZE) : 0;
    std::string stop;
    while (pos < bytes.size()) {
        const std::size_t length = kyr::gymCommandLength(bytes[pos]);
        if (length == 0) {
            stop = "unknown command " + std::to_string(bytes[pos]) + " at byte " + std::to_string(pos);
            break;
        }
        if (bytes.size() - pos < length) {
            stop = "a command cut short at byte " + std::to_string(pos);
            break;
        }
        if (bytes[pos] == kyr::GYM_WAIT) ++frames;
        pos += length;
    }
    std::string text = lengthLine(frames);
    if (header) {
        text += "title: " + quoted(kyr::gymHeaderText(bytes, kyr::GYM_SONG_FIELD)) + "\n";
        text += "game: " + quoted(kyr::gymHeaderText(bytes, kyr::GYM_GAME_FIELD)) + "\n";
    }
    if (header) text += "DAC writes: " + std::to_string(kyrconv::decodeGym(bytes, kyrconv::findCommandStart(bytes)).dacWrites) + "\n";
    if (!stop.empty()) text += "commands end at " + stop + "\n";
    return text;
}

std::string describeStream(std::span<const std::uint8_t> bytes) {
    const auto stream = kyrplayer::readStream(bytes);
    std::string text = lengthLine(stream.frameCount);
    static constexpr const char* NAMES[] = {"title", "author", "comment"};
    if (stream.header.hasHeader) {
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
    if (!stream.invalidCodes.empty()) text += "invalid code bytes: " + std::to_string(stream.invalidCodes.size()) + "\n";
    if (stream.cutInsideItem) text += "ends inside an item\n";
    return text;
}

std::string describeModule(std::span<const std::uint8_t> bytes) {
    const auto module = kyrplayer::readModule(bytes);
    static constexpr const char* NAMES[] = {"title", "author", "comment"};
    std::string text;
    for (std::size_t i = 0; i < module.headerStrings.size() && i < 3; ++i) {
        text += std::string(NAMES[i]) + ": " + quoted(module.headerStrings[i]) + "\n";
    }
    text += "channel code bytes:";
    for (const auto size : module.codeSizes) text += " " + (size < 0 ? std::string("?") : std::to_string(size));
    text += "\n";
    text += "layout: " + std::string(module.ok() ? "sound" : "broken") + "\n";
    for (const auto& error : module.errors) text += "  error: " + error + "\n";
    for (const auto& note : module.notes) text += "  note: " + note + "\n";
    return text;
}

}  // namespace

FileInfo describeFile(const std::filesystem::path& path) {
    FileInfo info;
    const auto read = kyr::readWholeFile(path, MAX_INFO_BYTES);
    if (!read.ok()) {
        info.text = path.string() + ": " + kyr::describe(read.failure) + "\n";
        return info;
    }
    const kyr::InputKind kind = kyr::detectInputKind(read.bytes);
    info.text = path.string() + ": " + std::string(kyr::inputKindName(kind)) + ", " + std::to_string(read.bytes.size()) +
                " bytes\n";
    info.known = kind != kyr::InputKind::unknown && kind != kyr::InputKind::empty;
    switch (kind) {
        case kyr::InputKind::vgm:
        case kyr::InputKind::gzip: info.text += describeVgm(read.bytes); break;
        case kyr::InputKind::gymLog: info.text += describeGym(read.bytes, true); break;
        case kyr::InputKind::rawGymLog: info.text += describeGym(read.bytes, false); break;
        case kyr::InputKind::kyrStream: info.text += describeStream(read.bytes); break;
        case kyr::InputKind::module: info.text += describeModule(read.bytes); break;
        case kyr::InputKind::empty:
        case kyr::InputKind::unknown: break;
    }
    return info;
}

}  // namespace kyrbuild
