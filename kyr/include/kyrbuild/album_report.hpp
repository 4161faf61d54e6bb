// kyr build --report DIR and kyr info --report DIR: the album page
// DIR/index.html and one SVG picture per song beside it (report/ draws them).
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "kyrbuild/build.hpp"
#include "kyrbuild/song_report.hpp"
#include "report/album_page.hpp"

namespace kyrbuild {

inline constexpr const char* ALBUM_PAGE_NAME = "index.html";

struct SongBytes {
    std::span<const std::uint8_t> stream;
    std::span<const std::uint8_t> module;
    std::span<const std::uint8_t> log;     // the GYM log converted (with its header); empty for a KYR stream
    std::span<const std::int64_t> dacFramesLeftOut;  // GYM frames of DAC writes left out of `log`
};

// Draws the song's picture into `song` (picture, moduleBytes).
void addPicture(SongReport& song, const std::string& label, const SongBytes& bytes, const BuildOptions& options);

// The picture file of each song in DIR: its output name with ".svg", made
// unique by "-2", "-3", ... in the songs' order.
std::vector<std::string> pictureNames(const std::vector<std::string>& stems);

// The files of the report that exist already in `dir`; none may unless --force.
std::vector<std::filesystem::path> existingReportFiles(const std::filesystem::path& dir,
                                                       const std::vector<std::string>& pictures);

// The page's options: how the build ran.
using OptionList = std::vector<std::pair<std::string, std::string>>;

// The page of the songs, each linked to its picture (pictures[i], for a song
// that has one).
report::AlbumPage albumPage(const std::vector<SongReport>& songs, const std::vector<std::string>& pictures,
                            const OptionList& options);

// Writes the pictures and the page; on failure says why on `err` and returns false.
bool writeAlbumReport(const std::filesystem::path& dir, const std::vector<SongReport>& songs,
                      const std::vector<std::string>& pictures, const OptionList& options, std::ostream& err);

}  // namespace kyrbuild
