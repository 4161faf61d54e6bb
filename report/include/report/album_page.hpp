// The album page: one plain HTML file (no script, no fonts, no network) with
// the build's table, each song linked to its picture, a bar of each module's
// bytes by channel and by kind of op, the totals and the build's options.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "report/song_data.hpp"

namespace report {

struct AlbumSong {
    std::vector<std::string> cells;        // one per column, as the build's table prints them
    std::string picture;                   // the picture's file name beside the page; empty: none
    std::optional<std::string> error;      // the song failed: why
    std::optional<ModuleBytes> moduleBytes;
};

struct AlbumPage {
    std::string title;
    std::vector<std::string> columns;      // the first names the song, the one linked to its picture
    std::vector<AlbumSong> songs;
    std::vector<std::string> totals;       // one cell per column
    std::vector<std::pair<std::string, std::string>> options;  // name, value
};

std::string renderAlbumPage(const AlbumPage& page);

}  // namespace report
