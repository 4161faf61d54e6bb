// The stages of one song's build, in order.  Each takes the song's work
// record, adds what it learns, and returns false when the song fails (the
// report then holds the reason); buildSong runs them one after the other.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kyr/input_kind.hpp"
#include "kyrbuild/build.hpp"
#include "kyrbuild/song_outputs.hpp"

namespace kyrbuild {

using Bytes = std::vector<std::uint8_t>;

// The tags and loop a song brings, before the command line's overrides.
struct SongTags {
    std::array<std::optional<std::string>, 3> strings;  // title, author, comment; unset: keep the stream's
    std::optional<std::int64_t> loopFrame;               // a stream frame
};

struct SongWork {
    const SongPlan& plan;
    const BuildOptions& options;
    SongReport report;
    std::vector<SongOutput> toWrite;  // the plan's outputs less those up to date already
    kyr::InputKind kind = kyr::InputKind::unknown;
    Bytes source;                // the input file
    std::optional<Bytes> gym;    // the GYM log the stream is made of, when it is not a stream already
    std::int64_t dacWritesLeftOut = 0;  // DAC bytes the VGM reading counted without writing
    std::vector<std::int64_t> dacFramesLeftOut;  // the frames of those writes, for the song's picture
    SongTags tags;
    Bytes stream;
    Bytes module;
    Bytes preview;

    SongWork(const SongPlan& songPlan, const BuildOptions& buildOptions) : plan(songPlan), options(buildOptions) {
        report.input = plan.label;
    }
    bool fail(std::string message) {
        report.error = std::move(message);
        return false;
    }
};

// Without --force: outputs up to date make the song up to date
// (report.upToDate), any other existing output fails it; the rest go to toWrite.
bool checkOutputs(SongWork& work, const std::string& record);
// The input, read and told by its content.
bool readSource(SongWork& work);
// A VGM, VGZ or GYM becomes a GYM log and tags; a stream is taken as it is.
bool decodeSource(SongWork& work);
// The GYM log through the converter: the stream and what it leaves out.
bool convertToStream(SongWork& work);
// Tags and loop as kyrtag writes them; the command line has the last word.
bool tagStream(SongWork& work);
// The module, and the stream's facts for the report.
bool compileSong(SongWork& work);
// With --report: the song's picture (before the check, so that a song that
// fails it is still drawn).
bool drawPicture(SongWork& work);
// The module must replay to its stream.
bool verifySong(SongWork& work);
// With --preview: the module as a VGM for two YM2203s.
bool makePreview(SongWork& work);
// Every output of toWrite, together or none.
bool publishSong(SongWork& work, const std::string& record, PublicationGate& gate);

// A song file's bytes read as kyr build reads them (decodeSource: the GYM log,
// its DAC frames left out, its tags), outside any build, under the default
// options: how kyr info and kyr info --report read a song.  The work's
// report holds the reason when it fails.
struct SongReading {
    SongWork work;
    bool read = false;
};
SongReading readSong(std::span<const std::uint8_t> bytes, kyr::InputKind kind);

}  // namespace kyrbuild
