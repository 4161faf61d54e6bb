// What a song's picture shows, gathered from bytes a build has anyway: the
// KYR stream, the module (replayed channel by channel through the player) and
// the GYM log the stream was converted from (a VGM or VGZ read as GYM), for
// the PSG and the DAC, which neither the stream nor the module carries.
//
// Every time is a stream frame (1/60 s).  Module frame k + 1 replays stream
// frame k (docs/DESIGN.md, "Frame timing of the compiler"); a GYM frame sits
// where the converter puts it (kyr::gymStreamFrame).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kyr/key_events.hpp"
#include "kyr/sn76489.hpp"
#include "kyr/ym_registers.hpp"

namespace report {

// A note from key-on to key-off (or to a pitch change), at a pitch in
// semitones (69 = A 440 Hz, fractions rounded), with the loudness of its
// carriers: 0 silent to 127 loudest.
struct NoteBar {
    std::int64_t start = 0;
    std::int64_t end = 0;  // first frame after the note
    int pitch = 0;
    int loudness = 127;
};

enum class MarkKind {
    partialDropped,  // a key write for some operators only: the module has no event for it
    partialKeyedOn,  // the same, keyed on as a whole channel (--partial-keys on)
    rekey,           // a key-on of a sounding channel: the module restarts the note
    rekeyLeftOut,    // the same, left out of the module (--no-rekey)
};

struct Mark {
    std::int64_t frame = 0;
    int channel = 0;
    MarkKind kind = MarkKind::partialDropped;
};

// The byte share of one channel code, by kind of op.
struct ChannelBytes {
    std::int64_t frameOps = 0;
    std::int64_t slides = 0;
    std::int64_t waits = 0;
    std::int64_t repeatBlocks = 0;
    std::int64_t references = 0;
    std::int64_t marks = 0;  // loop and end marks

    std::int64_t total() const { return frameOps + slides + waits + repeatBlocks + references + marks; }
};

struct ModuleBytes {
    std::int64_t header = 0;  // fixed header, offset table, header strings
    std::array<ChannelBytes, kyr::CHANNEL_COUNT> channels{};
};

struct SongData {
    std::int64_t frames = 0;                 // stream frames
    std::optional<std::int64_t> loopFrame;   // the stream's last loop point after frame 0
    std::array<std::vector<NoteBar>, kyr::CHANNEL_COUNT> streamNotes;
    std::array<std::vector<NoteBar>, kyr::CHANNEL_COUNT> moduleNotes;
    bool hasSource = false;                  // a GYM or VGM was read: the PSG and DAC lanes mean something
    std::array<std::vector<NoteBar>, kyr::PSG_TONE_VOICES> psgTones;
    std::vector<NoteBar> psgNoise;           // pitch unused
    // The PSG tones and the noise (in that order) that the module keeps as SSG voices.
    std::array<bool, kyr::PSG_TONE_VOICES + 1> psgKept{};
    std::vector<NoteBar> dac;                // frames with DAC writes; pitch unused
    std::vector<Mark> marks;
    std::optional<std::int64_t> logCutFrame; // the source log stops early (unknown command, cut short) here
    std::string replayError;                 // a channel code the player could not replay to its end
    ModuleBytes moduleBytes;
};

struct SongSources {
    std::span<const std::uint8_t> stream;
    std::span<const std::uint8_t> module;
    // The GYM log the stream was converted from, with its header (commands
    // from GYM_HEADER_SIZE on); empty for a song that came as a KYR stream.
    std::span<const std::uint8_t> log;
    // GYM frames (counted by the waits from GYM_HEADER_SIZE on) whose DAC
    // writes were left out of `log` (a VGM read with only their count kept).
    std::span<const std::int64_t> dacFramesLeftOut;
    kyr::KeyRules keyRules;
    std::int64_t clockHz = kyr::GENESIS_PSG_CLOCK;  // the YM2203 clock the stream's frequencies are for
};

// Never throws for malformed bytes: what cannot be read is left out.
SongData gatherSong(const SongSources& sources);

// Bytes of the module by channel and op kind; a broken module counts what
// its channel codes hold up to where their walk stops.
ModuleBytes countModuleBytes(std::span<const std::uint8_t> module);

// Pitch in semitones (69 = 440 Hz) of an FM channel's block and F-number on
// a YM2203 at `clockHz`; of an SN76489 tone period on the Genesis PSG clock.
int fmPitch(int block, int fnumber, std::int64_t clockHz);
int psgPitch(int period);

}  // namespace report
