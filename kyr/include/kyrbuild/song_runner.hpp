// Runs one job per song on a few worker threads and keeps the reports in the
// songs' order.  A progress line, when wanted, shows songs done of total, the
// elapsed time and the songs in work.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "kyrbuild/song_report.hpp"

namespace kyrbuild {

// Called from the worker threads; must not throw past a song (a job that
// throws is reported as that song's failure).
using SongJob = std::function<SongReport(std::size_t index)>;

struct ProgressLine {
    std::ostream* out = nullptr;  // none: no progress line
    std::chrono::milliseconds refresh{500};
    std::size_t width = 80;  // the terminal's columns: the line never wraps
};

// Runs `job` for 0..count-1 on `threads` workers (at least 1, at most count).
// `names` label the songs in the progress line.  With `weights` (one per
// song, e.g. input sizes) the heaviest songs start first, so that no long
// song is left alone at the end while the other workers idle.
std::vector<SongReport> runSongs(std::size_t count, unsigned threads, const SongJob& job,
                                 const std::vector<std::string>& names, ProgressLine progress = {},
                                 const std::vector<std::uint64_t>& weights = {});

// The progress line: songs done of all, the elapsed time and the names of
// the songs in work, cut to fit `width` columns less one.
std::string progressText(std::size_t done, std::size_t count, std::chrono::steady_clock::duration elapsed,
                         const std::vector<std::string>& inWork, std::size_t width);

}  // namespace kyrbuild
