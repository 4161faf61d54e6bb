// kyr build: songs (VGM, VGZ, GYM or KYR stream) to verified modules, each
// in memory through the libraries, written only when complete.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kyr/key_events.hpp"
#include "kyrbuild/song_report.hpp"

namespace kyrbuild {

// What the command line may say about a single song.
struct SongOverrides {
    std::optional<std::string> title;
    std::optional<std::string> author;
    std::optional<std::string> comment;
    std::optional<std::int64_t> loopFrame;  // a stream frame
    bool noLoop = false;
};

struct BuildOptions {
    std::optional<std::filesystem::path> outputDir;  // none: beside each input
    bool keepStream = false;  // also NAME.kyr
    bool preview = false;     // also NAME.vgm for two YM2203s
    bool force = false;       // replace existing outputs
    bool best = false;        // the smallest channel code, not kyrpak's
    kyr::KeyRules keyRules;   // --partial-keys, --no-rekey: as kyrpak's
    std::optional<std::int64_t> clockHz;  // the user's YM2203 clock
    SongOverrides overrides;  // only with a single input
    std::optional<std::filesystem::path> reportDir;  // --report: the album page and a picture per song
};

// One song to build: where it is, how the table names it, and where its
// outputs go (without extension).
struct SongPlan {
    std::filesystem::path input;
    std::string label;
    std::filesystem::path outputStem;
    std::optional<std::string> refusal;  // found but not buildable: the song fails with this
    std::uint64_t weight = 0;  // about how much work the song is, to start the largest first
};

// The songs of the command line: files as given, folders searched
// recursively (files recognised by content; modules and the two-YM2203 VGMs
// kyr writes are passed over), in a stable order.  Two songs that would
// write the same output name: the later one is refused.
std::vector<SongPlan> planSongs(const std::vector<std::string>& inputs, const BuildOptions& options);

// Builds one song; never throws for a bad input (the report says why).
SongReport buildSong(const SongPlan& plan, const BuildOptions& options);

}  // namespace kyrbuild
