// KYR stream or module to a VGM 1.51 file for two YM2203 chips, so that a
// VGM player can render what the target machine would play.
//
//   header 0x44   YM2203 clock with bit 30 set: two chips
//   0x55 aa dd    write to chip 0        0xA5 aa dd   write to chip 1
//   0x62          one frame (735 samples)
//   0x66          end, then the GD3 tag (title, author, comment as notes)
//
// A stream gives every register write, SSG included, and starts with the
// SSG mixer settings the converter plays with: chip 0 tones A, B and C,
// chip 1 noise on channel B. A module holds the six FM channels only; it is
// replayed channel by channel as a player does, so its VGM is FM only.
//
// In every frame the key writes (0x28) go out after the frame's other
// writes, as the module's player sends them: a VGM player spends time on
// each write, and a key-on before the instrument would start the note with
// the previous one.
//
// With a write spacing (off by default) the writes are spread as a chip
// that takes one write per so many chip clocks receives them: each chip's
// writes of a frame one spacing apart from the frame's first sample, in the
// song's order (a player's: per channel key-off, registers, key-on), the two
// chips side by side. A board whose player waits out each write with counted
// delays plays that way: a key-off followed by a key-on in one frame
// re-strikes the note there, while at one sample the chip never sees the key
// go off; and unison channels sound with the phase their key-on times give.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kyr/stream_format.hpp"
#include "kyr/target_clock.hpp"
#include "kyrformats/vgm_format.hpp"

namespace kyrformats {

// Without --clock: at the PSG's clock the 17/16 rescale of the FM
// frequencies is within 15 cents of the Genesis pitch, and SSG periods
// (copied from the PSG) keep theirs.
inline constexpr kyr::TargetClock DEFAULT_PREVIEW_CLOCK = kyr::TargetClock::genesisPsg();
static_assert(kyr::TargetClock::MAX_HZ <= VGM_CLOCK_MASK, "every clock fits the VGM clock field");

struct FrameWrite {
    std::int64_t frame = 0;
    kyr::ChipWrite write;
};

// A VGM's samples field has 32 bits: at 735 samples a frame, about 27 hours.
inline constexpr std::int64_t MAX_VGM_FRAMES = 0xFFFFFFFFLL / SAMPLES_PER_FRAME;

// What goes into the VGM: the writes with their frames, a loop frame, tag strings.
struct DualYm2203Song {
    std::vector<kyr::ChipWrite> setup;     // before frame 0
    std::vector<FrameWrite> writes;   // frames ascending; in each frame, in write order
    std::int64_t frameCount = 0;
    std::optional<std::int64_t> loopFrame;
    std::array<std::string, 3> strings;  // title, author, comment
};

enum class KyrKind { stream, module };

enum class KyrToVgmError {
    none,
    unterminatedHeader,  // a stream's "KYRD" strings run to the end of the file
    tooLong,             // more frames than a VGM holds (MAX_VGM_FRAMES)
    moduleUnreadable,    // the module's layout keeps a player from replaying it
    channelFails,        // a channel code stops the replay
    loopOutsideSong,     // the loop frame asked for is not one of the song's
    tooLongSpaced,       // the writes spaced out run past the frames a VGM holds
};

struct KyrToVgmErrorDetail {
    std::int64_t frames = 0;     // tooLong: the song's frames; loopOutsideSong: its stream frames
    std::int64_t loopFrame = 0;  // loopOutsideSong: the stream frame asked for
    int channel = 0;             // channelFails
    std::size_t position = 0;    // channelFails: code position of the op at fault
    std::string fault;           // moduleUnreadable, channelFails: the player's report
    std::uint32_t writeSpacing = 0;  // tooLongSpaced: chip clocks between writes
};

// "the song has N frames; a VGM holds at most M", ...
std::string kyrToVgmErrorMessage(KyrToVgmError error, const KyrToVgmErrorDetail& detail = {});

struct SongResult {
    KyrToVgmError error = KyrToVgmError::none;
    KyrToVgmErrorDetail errorDetail;
    DualYm2203Song song;
    std::vector<std::string> notes;
    std::vector<std::int64_t> loopMarkFrames;  // module: the frames behind loop marks, ascending
    bool ok() const { return error == KyrToVgmError::none; }
    std::string errorMessage() const { return kyrToVgmErrorMessage(error, errorDetail); }
};

struct StreamSongOptions {
    // The converter's lead-in frame (the stream's first frame with SSG
    // writes) sets every SSG level to 15, the level of a PSG channel that
    // the song has not turned down, whether or not the song ever plays it.
    // When set, a voice to which the lead-in gives level 15 and period 0
    // stays at level 0 until the stream first gives it a level or a period.
    bool holdLeadInLevels = true;
};

// Every frame of the stream with its writes in stream order; the last loop
// point is the loop frame; no loop point, no loop.
SongResult songFromStream(std::span<const std::uint8_t> file, const StreamSongOptions& options = {});

// Every module frame of the six channel codes as the replay gives it; the
// loop frame is the frame behind the last loop mark of the channel codes.
// Every module has a loop mark before its first frame of music (module
// frame 1), so that mark alone says nothing: a module loops only from a
// later mark.
SongResult songFromModule(std::span<const std::uint8_t> file);

// The first module frame of music: the frame behind the leading empty
// frame. Module frame k + 1 plays stream frame k.
inline constexpr std::int64_t MODULE_FIRST_FRAME = 1;

// The most chip clocks between two writes to one chip that a preview spaces
// (a larger spacing is taken as this).
inline constexpr std::uint32_t MAX_WRITE_SPACING = 100'000;

// The VGM bytes of a song. Write spacing 0: each frame's writes at its first
// sample, the key writes after the others. Otherwise each chip's writes
// `writeSpacing` chip clocks apart in song order; a frame whose writes run
// past its end delays that chip's next frame (and such writes of the frame
// before the loop frame fall inside the loop).
std::vector<std::uint8_t> writeVgm(const DualYm2203Song& song, kyr::TargetClock clock = DEFAULT_PREVIEW_CLOCK,
                                   std::uint32_t writeSpacing = 0);

struct VgmConversion {
    KyrToVgmError error = KyrToVgmError::none;
    KyrToVgmErrorDetail errorDetail;
    KyrKind kind = KyrKind::stream;
    std::vector<std::uint8_t> vgm;
    std::int64_t frames = 0;
    std::optional<std::int64_t> loopFrame;
    std::vector<std::string> notes;
    bool ok() const { return error == KyrToVgmError::none; }
    std::string errorMessage() const { return kyrToVgmErrorMessage(error, errorDetail); }
};

// A module when the file starts with the module signature, else a stream.
KyrKind detectKyrKind(std::span<const std::uint8_t> file);

// Where the VGM loops.
struct LoopChoice {
    enum class Kind {
        fromInput,    // a stream's last loop point; a module's loop mark after frame 1, or its stream's loop point
        none,
        streamFrame,  // from stream frame `frame` (for a module: module frame `frame` + 1)
    };
    Kind kind = Kind::fromInput;
    std::int64_t frame = 0;
};

struct PreviewOptions {
    kyr::TargetClock clock = DEFAULT_PREVIEW_CLOCK;
    LoopChoice loop;
    // For a module: the stream it was compiled from. Its last loop point, or
    // its lack of one, decides where the module's VGM loops.
    std::optional<std::span<const std::uint8_t>> stream;
    StreamSongOptions streamSong;
    // Chip clocks between two writes to one chip; 0: a frame's writes at one sample.
    std::uint32_t writeSpacing = 0;
};

VgmConversion kyrToVgm(std::span<const std::uint8_t> file, const PreviewOptions& options);
VgmConversion kyrToVgm(std::span<const std::uint8_t> file, kyr::TargetClock clock = DEFAULT_PREVIEW_CLOCK);

}  // namespace kyrformats
