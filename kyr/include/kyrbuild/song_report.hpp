// What `kyr build` learns about one song, and how it is shown: a table for
// people, one JSON document for scripts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kyr/key_events.hpp"
#include "kyr/stream_format.hpp"
#include "kyrpak/statistics.hpp"
#include "report/song_data.hpp"

namespace kyrbuild {

inline constexpr int FM_CHANNELS = 6;
using kyr::FRAMES_PER_SECOND;

// Music the module does not carry, or carries differently from the source.
struct SongWarnings {
    std::int64_t dacWritesDropped = 0;  // DAC sample writes (drums, voices): no DAC on the target
    // Key writes that key on or off only some operators of a channel: the
    // module has no such event; by default the compiler writes none for them.
    std::array<std::int64_t, FM_CHANNELS> partialKeyMasks{};
    std::array<std::int64_t, FM_CHANNELS> firstPartialKeyFrame{-1, -1, -1, -1, -1, -1};  // stream frame
    kyr::PartialKeys partialKeys = kyr::PartialKeys::dropped;  // what the module made of them
    std::int64_t partialNoteStarts = 0;  // notes that only partial masks start (--partial-keys auto keys them on)
    // Key-ons of a channel keyed on in full already: the module restarts the
    // note (the chip leaves it sounding) unless --no-rekey leaves them out.
    kyrpak::ChannelTally soundingRekeys;
    bool rekeySounding = true;
    std::int64_t keyDupsKilled = 0;  // --no-rekey: key-ons of sounding channels left out
    // Key-ons at the loop of channels the song's end leaves sounding
    // (loopRekeys in loop_keys.hpp): the module restarts the held note there.
    kyrpak::ChannelTally loopRekeys;
    kyrpak::ChannelTally cancelledKeyOns;  // frames keying a channel on and off: key-off only, as on the chip
    bool noLoop = false;                // no loop point beyond the start: the preview plays once
    std::int64_t loopFrames = 0;        // frames the loop replays (0: no loop)
    std::optional<int> unknownGymCommand;  // decoding stopped there; what came before is kept
    bool gymCutShort = false;           // the log ends inside a command
    bool psgLeftOut = false;            // --fm-only on a song whose PSG sounds
    std::uint8_t channel3ModeLeftOut = 0;  // --fm-only on a song that sets channel 3's mode: its bits

    std::int64_t partialKeyTotal() const;
    bool any() const;
};

// A file of a folder that is not a song, and why.
struct PassedOver {
    std::string input;
    std::string reason;
};

struct SongReport {
    std::string input;      // as found: the argument, or a path below a folder argument
    std::string kind;       // "VGM file", "GYM log", ... (from the content)
    std::optional<std::string> error;  // the song's failure; nothing else below is then complete
    bool upToDate = false;  // its outputs were there and up to date: nothing was built
    std::array<std::string, 3> tags;  // title, author, comment, as the stream carries them
    double seconds = 0;     // length of the stream at 60 frames a second
    std::int64_t frames = 0;
    std::optional<std::int64_t> loopFrame;  // stream frame of the loop point
    std::int64_t streamBytes = 0;
    std::int64_t moduleBytes = 0;
    std::optional<std::int64_t> defaultModuleBytes;  // with --best: the default compiler's size
    std::int64_t ssgBytes = 0;  // the module's extension: its table and the SSG voices (0: none)
    std::uint8_t channel3Mode = 0;  // chip 0's register 0x27 bits 6-7 that the module carries
    bool verified = false;  // the module replays to its stream
    SongWarnings warnings;
    std::vector<std::string> outputs;  // files written, in the order written
    // --report: the song's picture (SVG text) and its module's bytes by channel and op, once compiled.
    std::string picture;
    std::optional<report::ModuleBytes> moduleLayout;

    bool ok() const { return !error.has_value(); }
};

// A loop shorter than this replays a fragment, not the song.
inline constexpr std::int64_t SHORT_LOOP_FRAMES = 60;

// One warning: a fixed kind for scripts and the sentence for people.
struct WarningLine {
    std::string kind;  // "dacDropped", "partialKeys", "rekeys", "rekeysLeftOut", "cancelledKeyOns",
                       // "gymUnknownCommand", "gymCutShort", "psgLeftOut", "channel3ModeLeftOut", "noLoop", "shortLoop"
    std::string text;
};

// What the module lost or changed, each with what to do about it.
std::vector<WarningLine> warningLines(const SongWarnings& warnings);

// The warnings column: the sentences joined by "; ", "-" when there are none.
std::string warningsText(const SongWarnings& warnings);

// The closing table: one row per song, a failed song with its message
// below, the album's totals and the files passed over.
std::string formatTable(const std::vector<SongReport>& reports, const std::vector<PassedOver>& passedOver, bool best);

// Everything above as one JSON document (one line per song is not needed:
// scripts parse it whole).
std::string formatJson(const std::vector<SongReport>& reports, const std::vector<PassedOver>& passedOver,
                       double elapsedSeconds);

}  // namespace kyrbuild
