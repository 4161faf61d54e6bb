// GYM log: a YM2612 (two ports) and SN76489 PSG register log in 1/60 s frames.
//
//   command     length  meaning
//   0x00        1       wait: the current frame ends
//   0x01 r v    3       YM2612 port 0 write (channels 1-3): register r, value v
//   0x02 r v    3       YM2612 port 1 write (channels 4-6): register r, value v
//   0x03 d      2       SN76489 write: data byte d
//   0x04-0xFF   -       unknown
//
// The first 256 bytes of a file are never read as commands (header space).
// A file may start with the "GYMX" header, 428 bytes, text fields
// zero-terminated:
//
//   offset  size  field                 offset  size  field
//   0       4     "GYMX"                100     32    emulator
//   4       32    song title            132     32    dumper
//   36      32    game title            164     256   comment
//   68      32    publisher             420     4     loop start frame (0 = no loop)
//                                       424     4     packed size (0 = not compressed)
//
// Since commands are read from byte 256 on, a header that a reader should
// pass over must be zero from there to its end: those bytes read as waits.
//
// The chips' own facts live with them: the YM2612's registers (the DAC at
// 0x2A) and clock in ym_registers.hpp, the SN76489's bytes and clock in
// sn76489.hpp. `GymWalk` reads the commands: a program that reads a log
// goes through it rather than stepping through the bytes itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "kyr/ym_registers.hpp"

namespace kyr {

inline constexpr std::uint8_t GYM_WAIT = 0x00;
inline constexpr std::uint8_t GYM_PORT0_WRITE = 0x01;
inline constexpr std::uint8_t GYM_PORT1_WRITE = 0x02;
inline constexpr std::uint8_t GYM_PSG_WRITE = 0x03;

inline constexpr std::size_t GYM_WAIT_LENGTH = 1;
inline constexpr std::size_t GYM_PORT_WRITE_LENGTH = 3;
inline constexpr std::size_t GYM_PSG_WRITE_LENGTH = 2;

// Length of the command whose first byte is `command`; 0 for an unknown one.
constexpr std::size_t gymCommandLength(std::uint8_t command) {
    if (command == GYM_WAIT) return GYM_WAIT_LENGTH;
    if (command == GYM_PORT0_WRITE || command == GYM_PORT1_WRITE) return GYM_PORT_WRITE_LENGTH;
    if (command == GYM_PSG_WRITE) return GYM_PSG_WRITE_LENGTH;
    return 0;
}

inline constexpr std::size_t GYM_COMMAND_OFFSET = 256;

inline constexpr std::array<std::uint8_t, 4> GYM_MAGIC = {'G', 'Y', 'M', 'X'};
inline constexpr std::size_t GYM_HEADER_SIZE = 428;
inline constexpr std::size_t GYM_TEXT_FIELD_SIZE = 32;
inline constexpr std::size_t GYM_SONG_FIELD = 4;
inline constexpr std::size_t GYM_GAME_FIELD = GYM_SONG_FIELD + GYM_TEXT_FIELD_SIZE;
inline constexpr std::size_t GYM_COMMENT_FIELD = GYM_SONG_FIELD + 5 * GYM_TEXT_FIELD_SIZE;
inline constexpr std::size_t GYM_COMMENT_SIZE = 256;
inline constexpr std::size_t GYM_LOOP_FIELD = 420;
inline constexpr std::size_t GYM_PACKED_FIELD = 424;

static_assert(GYM_SONG_FIELD == GYM_MAGIC.size() && GYM_GAME_FIELD == 36 && GYM_COMMENT_FIELD == 164);
static_assert(GYM_LOOP_FIELD == GYM_COMMENT_FIELD + GYM_COMMENT_SIZE, "the loop field follows the comment");
static_assert(GYM_HEADER_SIZE == GYM_PACKED_FIELD + 4, "the packed size ends the header");

// The text field of a GYMX header at `offset` (GYM_SONG_FIELD, ...), up to
// its terminator; never reads outside `gym`.
inline std::string gymHeaderText(std::span<const std::uint8_t> gym, std::size_t offset) {
    std::string text;
    for (std::size_t i = offset; i < offset + GYM_TEXT_FIELD_SIZE && i < gym.size() && gym[i] != 0; ++i) {
        text.push_back(static_cast<char>(gym[i]));
    }
    return text;
}

// What one command of a log is, with the frame it falls in: the waits the
// walk passed before it.
enum class GymCommandKind {
    wait,      // the frame ends
    fmWrite,   // a YM2612 write other than a DAC sample
    dacWrite,  // port 0, YM2612_DAC_DATA: one 8-bit sample (drums, voices)
    psgWrite,  // an SN76489 byte
};

struct GymCommand {
    GymCommandKind kind = GymCommandKind::wait;
    std::size_t position = 0;  // offset of the command byte
    std::int64_t frame = 0;    // waits before it since the walk began
    int port = 0;              // fmWrite, dacWrite: YM2612 port 0 or 1
    std::uint8_t reg = 0;      // fmWrite, dacWrite
    std::uint8_t value = 0;    // fmWrite, dacWrite: the value; psgWrite: the byte
};

enum class GymWalkStop {
    endOfData,       // every command read
    unknownCommand,  // a command byte 0x04-0xFF at position()
    cutShort,        // the bytes end inside the command at position()
};

// The commands of a log from `start` on, one per `next`, until the end, an
// unknown command or one cut short; each call moves on at least one byte, and
// nothing outside `gym` is read.
class GymWalk {
public:
    explicit GymWalk(std::span<const std::uint8_t> gym, std::size_t start = 0) : gym_(gym), position_(start) {}

    // The next command, or false at the end or a stop (stop() says which).
    bool next(GymCommand& command);

    GymWalkStop stop() const { return stop_; }
    // Where the walk stands: behind the last command read, or at the one it stopped at.
    std::size_t position() const { return position_; }
    // The waits read so far.
    std::int64_t frames() const { return frames_; }
    // unknownCommand, cutShort: the command byte at position().
    std::uint8_t stopCommand() const { return position_ < gym_.size() ? gym_[position_] : 0; }

private:
    std::span<const std::uint8_t> gym_;
    std::size_t position_;
    std::int64_t frames_ = 0;
    GymWalkStop stop_ = GymWalkStop::endOfData;
};

// Where a stream made from a log puts the log's frames. Commands are read
// from GYM_COMMAND_OFFSET on, and the run of waits there (the zero tail of a
// "GYMX" header, the silence before the music) folds into one wait, so that
// the log's frames start at `gymCommandStart`. The stream then opens with
// GYM_STREAM_LEADING_FRAMES empty frames: stream frame k + 2 holds the
// commands of the k-th frame from there.
inline constexpr std::int64_t GYM_STREAM_LEADING_FRAMES = 2;

// Offset GYM_COMMAND_OFFSET moved on through a leading run of waits so that
// one wait of the run is left; gym.size() when the log holds no commands.
std::size_t gymCommandStart(std::span<const std::uint8_t> gym);

// The stream frame of GYM frame `gymFrame` (waits counted from
// GYM_HEADER_SIZE) of a log with a "GYMX" header whose first command other
// than a wait follows `leadingWaits` waits: every frame up to that one folds
// into the stream's first log frame.
constexpr std::int64_t gymStreamFrame(std::int64_t gymFrame, std::int64_t leadingWaits) {
    return (gymFrame > leadingWaits ? gymFrame - leadingWaits : 0) + 1 + GYM_STREAM_LEADING_FRAMES;
}

}  // namespace kyr
