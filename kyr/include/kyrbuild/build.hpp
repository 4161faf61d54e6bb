// kyr build: songs (VGM, VGZ, GYM or KYR stream) to verified modules, each
// in memory through the libraries, written only when complete.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kyr/key_events.hpp"
#include "kyr/target_clock.hpp"
#include "kyrbuild/song_report.hpp"

namespace kyrbuild {

class PublicationGate;

// What the command line may say about a single song.
struct SongOverrides {
    std::optional<std::string> title;
    std::optional<std::string> author;
    std::optional<std::string> comment;
    std::optional<std::int64_t> loopFrame;  // a stream frame
    bool noLoop = false;

    bool any() const { return title || author || comment || loopFrame || noLoop; }
};

struct BuildOptions {
    std::optional<std::filesystem::path> outputDir;  // none: beside each input
    bool keepStream = false;  // also NAME.kyr
    bool preview = false;     // also NAME.preview.vgm for two YM2203s
    bool force = false;       // replace existing outputs
    bool best = false;        // the smallest channel code, not kyrpak's
    bool fmOnly = false;      // kyrpak's module: no SSG voices, no channel-3 mode
    kyr::KeyRules keyRules;   // --partial-keys, --no-rekey: as kyrpak's
    std::optional<kyr::TargetClock> clock;  // the user's YM2203 clock
    SongOverrides overrides;  // only with a single input
    std::optional<std::filesystem::path> reportDir;  // --report: the album page and a picture per song
};

// The files a song makes; a song's list is decided once, by planSongs.
enum class OutputKind { module, stream, preview };

struct SongOutput {
    OutputKind kind;
    std::filesystem::path path;
};

// ".kyc", ".kyr", ".preview.vgm": a preview's name can never be a song's.
std::string_view outputSuffix(OutputKind kind);

// The outputs for `stem` (a path without extension) under `options`, module first.
std::vector<SongOutput> songOutputs(const std::filesystem::path& stem, const BuildOptions& options);

// One song to build: where it is, how the table names it, and where its
// outputs go.
struct SongPlan {
    std::filesystem::path input;
    std::string label;  // relative to the folder given, or the argument itself
    std::vector<SongOutput> outputs;
    std::optional<std::string> refusal;  // found but not buildable: the song fails with this
    std::uint64_t weight = 0;  // about how much work the song is, to start the largest first
};

struct BuildPlan {
    std::vector<SongPlan> songs;
    std::vector<PassedOver> passedOver;  // files in folders that are not songs
};

// The songs of the command line: files as given, folders searched
// recursively (files recognised by content), in a stable order.  A folder
// search passes over, without a word, what kyr build writes: modules,
// two-YM2203 VGMs, and a KYR stream beside the song of its name; other
// files that are no songs (text, playlists, pictures) are listed as passed
// over.  With -o each song's outputs go to the same subfolder below it as the
// song is below the folder given.  Two songs that would write the same
// output name: the later one is refused.
BuildPlan planSongs(const std::vector<std::string>& inputs, const BuildOptions& options);

// Builds one song and publishes its outputs through `gate`; never throws for
// a bad input (the report says why).
SongReport buildSong(const SongPlan& plan, const BuildOptions& options, PublicationGate& gate);

}  // namespace kyrbuild
