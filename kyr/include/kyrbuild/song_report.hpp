// What `kyr build` learns about one song, and how it is shown: a table for
// people, one JSON document for scripts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kyr/key_events.hpp"
#include "report/song_data.hpp"

namespace kyrbuild {

inline constexpr int FM_CHANNELS = 6;

// Music the module does not carry, or carries differently from the source.
struct SongWarnings {
    std::int64_t dacWritesDropped = 0;  // DAC sample writes (drums, voices): no DAC on the target
    // Key writes that key on or off only some operators of a channel: the
    // module has no such event; by default the compiler writes none for them.
    std::array<std::int64_t, FM_CHANNELS> partialKeyMasks{};
    std::array<std::int64_t, FM_CHANNELS> firstPartialKeyFrame{-1, -1, -1, -1, -1, -1};  // stream frame
    kyr::PartialKeys partialKeys = kyr::PartialKeys::dropped;  // what the module made of them
    std::int64_t keyDupsKilled = 0;  // --no-rekey: key-ons of sounding channels left out
    bool noLoop = false;                // the module replays once and stops
    std::optional<int> unknownGymCommand;  // decoding stopped there; what came before is kept
    bool gymCutShort = false;           // the log ends inside a command

    std::int64_t partialKeyTotal() const;
    bool any() const;
};

struct SongReport {
    std::string input;      // as found: the argument, or a path below a folder argument
    std::string kind;       // "VGM file", "GYM log", ... (from the content)
    std::optional<std::string> error;  // the song's failure; nothing else below is then complete
    double seconds = 0;     // length of the stream at 60 frames a second
    std::int64_t frames = 0;
    std::optional<std::int64_t> loopFrame;  // stream frame of the loop point
    std::int64_t streamBytes = 0;
    std::int64_t moduleBytes = 0;
    std::optional<std::int64_t> defaultModuleBytes;  // with --best: the default compiler's size
    bool verified = false;  // the module replays to its stream
    SongWarnings warnings;
    std::vector<std::string> outputs;  // files written, in the order written
    // --report: the song's picture (SVG text) and its module's bytes by channel and op, once compiled.
    std::string picture;
    std::optional<report::ModuleBytes> moduleLayout;

    bool ok() const { return !error.has_value(); }
};

// "m:ss" for a length in seconds.
std::string formatLength(double seconds);

// The warnings column: short phrases joined by "; ", "-" when there are none.
std::string warningsText(const SongWarnings& warnings);

// The closing table: one row per song, a failed song with its message.
std::string formatTable(const std::vector<SongReport>& reports, bool best);

// Everything above as one JSON document (one line per song is not needed:
// scripts parse it whole).
std::string formatJson(const std::vector<SongReport>& reports, double elapsedSeconds);

}  // namespace kyrbuild
