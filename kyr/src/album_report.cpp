/*
 * Writes a build's HTML album report: an SVG picture for each song and an album page that lists
 * every song with totals. addPicture turns a song's stream, module and log into report data and
 * stores the rendered picture and module layout on the SongReport. pictureNames chooses distinct
 * file names before any song is built, and existingReportFiles checks which of those names are
 * already taken. After the build, writeAlbumReport writes the pictures under those names and then
 * the page that albumPage assembles. The pictures vector is indexed in step with the songs vector
 * throughout.
 */
#include "kyrbuild/album_report.hpp"

#include <cstdio>
#include <ostream>
#include <set>
#include <system_error>

#include "kyr/file_io.hpp"
#include "kyr/number_text.hpp"
#include "kyrformats/kyr_to_vgm.hpp"
#include "report/album_page.hpp"
#include "report/song_picture.hpp"

namespace kyrbuild {

namespace {

namespace fs = std::filesystem;

// Views the string's characters as bytes without copying, so the view is valid only while the
// string lives unchanged.
std::span<const std::uint8_t> textBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

void addPicture(SongReport& song, const std::string& label, const SongBytes& bytes, const BuildOptions& options) {
    // Without --clock the picture uses the default preview clock, which is the same fallback
    // makePreview uses for the preview VGM.
    const report::SongData data =
        report::gatherSong({.stream = bytes.stream,
                            .module = bytes.module,
                            .log = bytes.log,
                            .dacFramesLeftOut = bytes.dacFramesLeftOut,
                            .keyRules = options.keyRules,
                            .clockHz = options.clock.value_or(kyrformats::DEFAULT_PREVIEW_CLOCK).hz()});
    song.picture = report::renderSongPicture(data, label);
    // gatherSong's data is dropped when this function returns, so its module byte layout is kept
    // on the song for albumPage to put in the row.
    song.moduleLayout = data.moduleBytes;
}

std::vector<std::string> pictureNames(const std::vector<std::string>& stems) {
    std::vector<std::string> names;
    // Seeding the set with the album page's name means no picture can ever take that name.
    std::set<std::string> taken{ALBUM_PAGE_NAME};
    for (const auto& stem : stems) {
        std::string name = stem + ".svg";
        // Repeated stems get a counter that starts at 2. For example, stems "a", "a", "a" give
        // a.svg, a-2.svg and a-3.svg, and a later stem "a-2" then gets a-2-2.svg.
        for (int n = 2; taken.count(name) > 0; ++n) name = stem + "-" + std::to_string(n) + ".svg";
        taken.insert(name);
        names.push_back(name);
    }
    return names;
}

std::vector<fs::path> existingReportFiles(const fs::path& dir, const std::vector<std::string>& pictures) {
    std::vector<fs::path> existing;
    std::vector<std::string> names{ALBUM_PAGE_NAME};
    names.insert(names.end(), pictures.begin(), pictures.end());
    for (const auto& name : names) {
        std::error_code ec;
        // symlink_status counts a dangling link as existing. A status error leaves the status
        // unknown, so that name is treated as absent.
        if (fs::exists(fs::symlink_status(dir / name, ec))) existing.push_back(dir / name);
    }
    return existing;
}

report::AlbumPage albumPage(const std::vector<SongReport>& songs, const std::vector<std::string>& pictures,
                            const OptionList& options) {
    report::AlbumPage page;
    page.title = "kyr build: " + std::to_string(songs.size()) + (songs.size() == 1 ? " song" : " songs");
    page.columns = {"song", "length", "stream", "module", "of stream", "verified", "warnings"};
    double seconds = 0;
    std::int64_t streamBytes = 0, moduleBytes = 0;
    int verified = 0, warned = 0;
    for (std::size_t i = 0; i < songs.size(); ++i) {
        const SongReport& song = songs[i];
        report::AlbumSong row;
        // A song with no rendered picture, or with no name at its index, gets a row without a
        // picture link.
        if (!song.picture.empty() && i < pictures.size()) row.picture = pictures[i];
        row.moduleBytes = song.moduleLayout;
        // Only songs that succeeded add to the length, byte and verified totals. Failed songs
        // still count in the "of N" figure and in the warned count.
        if (song.ok()) {
            row.cells = {song.input,
                         kyr::lengthText(song.seconds),
                         std::to_string(song.streamBytes),
                         std::to_string(song.moduleBytes),
                         kyr::percentText(song.moduleBytes, song.streamBytes),
                         song.verified ? "yes" : "no",
                         warningsText(song.warnings)};
            seconds += song.seconds;
            streamBytes += song.streamBytes;
            moduleBytes += song.moduleBytes;
            if (song.verified) ++verified;
        } else {
            row.cells = {song.input, "-", "-", "-", "-", "FAILED", warningsText(song.warnings)};
            row.error = song.error;
        }
        if (song.warnings.any()) ++warned;
        page.songs.push_back(std::move(row));
    }
    // The percentage in the totals row compares summed module bytes with summed stream bytes; it
    // is not a mean of the per-song percentages.
    page.totals = {"total",
                   kyr::lengthText(seconds),
                   std::to_string(streamBytes),
                   std::to_string(moduleBytes),
                   kyr::percentText(moduleBytes, streamBytes),
                   std::to_string(verified) + " of " + std::to_string(songs.size()),
                   std::to_string(warned) + (warned == 1 ? " song" : " songs") + " with warnings"};
    page.options = options;
    return page;
}

// The folder is made first, then the pictures are written, then the page. The first failure prints
// a message and returns false, and any pictures already written stay on disk.
bool writeAlbumReport(const fs::path& dir, const std::vector<SongReport>& songs, const std::vector<std::string>& pictures,
                      const OptionList& options, std::ostream& err) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        err << "kyr: cannot make the report folder '" << dir.string() << "': " << ec.message() << "\n";
        return false;
    }
    // Both bounds are checked, so a pictures vector shorter than songs writes only the songs it
    // names.
    for (std::size_t i = 0; i < songs.size() && i < pictures.size(); ++i) {
        if (songs[i].picture.empty()) continue;
        const kyr::FileFailure failure = kyr::writeWholeFile(dir / pictures[i], textBytes(songs[i].picture));
        if (!failure.ok()) {
            err << "kyr: " << kyr::describe(failure) << "\n";
            return false;
        }
    }
    const std::string html = report::renderAlbumPage(albumPage(songs, pictures, options));
    const kyr::FileFailure failure = kyr::writeWholeFile(dir / ALBUM_PAGE_NAME, textBytes(html));
    if (!failure.ok()) {
        err << "kyr: " << kyr::describe(failure) << "\n";
        return false;
    }
    return true;
}

}  // namespace kyrbuild
