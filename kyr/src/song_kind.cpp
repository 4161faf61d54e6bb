/*
 * Classifies a file by its first bytes: detectSongKind tries fixed signatures in order, and the
 * first match wins. A full walk over headerless GYM commands is tried last, before giving up as
 * unknown. songKindName gives the display name for each kind.
 */
#include "song_kind.hpp"

#include <algorithm>

#include "kyrconv/gym_format.hpp"
#include "kyrformats/gzip.hpp"
#include "kyrformats/vgm_format.hpp"
#include "kyrpak/module.hpp"

namespace kyrbuild {

namespace {

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

// Every command complete and known, at least one of them.
bool isRawGym(std::span<const std::uint8_t> bytes) {
    // Each command's length comes from its first byte. A length of 0 (unknown command) or a
    // command running past the end rejects the file, and an empty file is rejected too.
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t length = kyrconv::gymCommandLength(bytes[pos]);
        if (length == 0 || bytes.size() - pos < length) return false;
        pos += length;
    }
    return !bytes.empty();
}

}  // namespace

SongKind detectSongKind(std::span<const std::uint8_t> bytes) {
    if (startsWith(bytes, "Vgm ")) return SongKind::vgm;
    if (kyrformats::isGzip(bytes)) return SongKind::vgz;
    if (startsWith(bytes, kyrpak::MODULE_SIGNATURE)) return SongKind::module;
    if (startsWith(bytes, "KYRD")) return SongKind::stream;
    if (startsWith(bytes, "GYMX")) return SongKind::gym;
    // kyrconv's streams start with two empty frames; a GYM command never is 0xFF.
    if (startsWith(bytes, "\xFF\xFF")) return SongKind::stream;
    if (isRawGym(bytes)) return SongKind::rawGym;
    return SongKind::unknown;
}

std::string_view songKindName(SongKind kind) {
    switch (kind) {
        case SongKind::vgm: return "VGM file";
        case SongKind::vgz: return "VGZ file";
        case SongKind::gym: return "GYM log";
        case SongKind::rawGym: return "GYM log without header";
        case SongKind::stream: return "KYR stream";
        case SongKind::module: return "module";
        case SongKind::unknown: return "unknown";
    }
    // Reached only for a value outside the enum's listed kinds.
    return "unknown";
}

}  // namespace kyrbuild
