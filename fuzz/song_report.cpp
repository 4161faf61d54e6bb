// A song's picture from any bytes: a KYR stream, a module and a GYM log
// through report::gatherSong and renderSongPicture.
//
// Input: two bytes (high first) giving the stream's length S, two giving the
// module's length M, then S bytes of stream, M of module (fewer when the input
// ends first) and the rest as the log.
//
// Check: every note bar lies inside the song's frames and has a length; the
// picture is one closed SVG document.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_check.hpp"
#include "report/song_picture.hpp"

namespace {

std::span<const std::uint8_t> take(std::span<const std::uint8_t>& rest, std::size_t length) {
    const auto part = rest.first(std::min(length, rest.size()));
    rest = rest.subspan(part.size());
    return part;
}

void checkBars(const std::vector<report::NoteBar>& bars, std::int64_t limit, const char* lane) {
    for (const auto& bar : bars) {
        KYR_FUZZ_CHECK(bar.start >= 0 && bar.start < bar.end && bar.end <= limit,
                       std::string(lane) + " bar " + std::to_string(bar.start) + ".." + std::to_string(bar.end) +
                           " outside 0.." + std::to_string(limit));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> rest(data, size);
    if (rest.size() < 4) return 0;
    const std::size_t streamLength = std::size_t{rest[0]} << 8 | rest[1];
    const std::size_t moduleLength = std::size_t{rest[2]} << 8 | rest[3];
    rest = rest.subspan(4);
    const auto stream = take(rest, streamLength);
    const auto module = take(rest, moduleLength);
    const report::SongData song =
        report::gatherSong({.stream = stream, .module = module, .log = rest, .dacFramesLeftOut = {}, .keyRules = {}});

    // The module's notes stop where its stream does (plus the leading frame);
    // the log's run as far as the log.
    for (const auto& bars : song.streamNotes) checkBars(bars, std::max<std::int64_t>(song.frames, 1), "stream");
    for (const auto& bars : song.moduleNotes) checkBars(bars, std::max<std::int64_t>(song.frames, 1) + 2, "module");
    const std::string svg = report::renderSongPicture(song, "fuzz");
    KYR_FUZZ_CHECK(svg.rfind("<svg ", 0) == 0 && svg.size() > 7 && svg.compare(svg.size() - 7, 7, "</svg>\n") == 0,
                   "the picture is not one SVG document");
    return 0;
}
