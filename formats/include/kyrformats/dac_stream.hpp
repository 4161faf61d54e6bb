// DAC streams of a VGM (1.60 on): instead of logging every DAC byte, the log
// tells the player to send the bytes of a data bank to a chip register at a
// fixed rate.
//
//   0x90 ss tt pp cc        set up stream ss: chip type tt (0x02 YM2612, bit 7
//                           the second chip), port pp, register cc
//   0x91 ss dd ll bb        its data: bank dd (a data block type), step size
//                           ll, step base bb (both in bytes for the YM2612)
//   0x92 ss ffffffff        its rate: writes per second
//   0x93 ss aaaaaaaa mm llllllll
//                           start at bank offset a (0xFFFFFFFF: where the
//                           stream stands); mm bits 0-1 say what l counts
//                           (0: no new start, only a new offset; 1: writes;
//                           2: milliseconds; 3: nothing, up to the bank's
//                           end), bit 4 backwards, bit 7 loop
//   0x94 ss                 stop (ss 0xFF: every stream)
//   0x95 ss bbbb ff         start with data block b of the bank, whole;
//                           ff bit 0 loop, bit 4 backwards
//
// Write k of a start at sample t goes out at t + k × 44100 / rate (rounded
// down) and sends the bank byte at a + base + k × step. A stream stops after
// its length, at a stop, at a new start, at a byte beyond its bank, and at
// the end of the log. All fields are little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kyrformats {

inline constexpr std::uint8_t VGM_DAC_STREAM_SETUP = 0x90;
inline constexpr std::uint8_t VGM_DAC_STREAM_DATA = 0x91;
inline constexpr std::uint8_t VGM_DAC_STREAM_RATE = 0x92;
inline constexpr std::uint8_t VGM_DAC_STREAM_START = 0x93;
inline constexpr std::uint8_t VGM_DAC_STREAM_STOP = 0x94;
inline constexpr std::uint8_t VGM_DAC_STREAM_START_BLOCK = 0x95;

inline constexpr std::uint8_t DAC_STREAM_CHIP_YM2612 = 0x02;
inline constexpr std::uint8_t DAC_STREAM_ALL = 0xFF;        // 0x94: every stream
inline constexpr std::uint32_t DAC_STREAM_KEEP_OFFSET = 0xFFFFFFFF;
inline constexpr std::uint8_t DAC_STREAM_LENGTH_MASK = 0x03;
inline constexpr std::uint8_t DAC_STREAM_BACKWARDS = 0x10;  // 0x93 mm and 0x95 ff
inline constexpr std::uint8_t DAC_STREAM_LOOP = 0x80;       // 0x93 mm
inline constexpr std::uint8_t DAC_STREAM_BLOCK_LOOP = 0x01; // 0x95 ff

// Faster than any YM2612 DAC can play (its output rate is about 53 kHz):
// such a stream is not written, which also bounds the writes per frame.
inline constexpr std::uint32_t MAX_DAC_STREAM_RATE = 96000;

struct DacStreamWrite {
    std::uint64_t time = 0;  // the sample it goes out at
    std::uint8_t port = 0;   // YM2612 port, 0 or 1
    std::uint8_t reg = 0;
    std::uint8_t value = 0;
};

// Starts that write nothing, by reason, and streams cut short.
struct DacStreamProblems {
    std::int64_t otherChip = 0;      // set up for a chip other than the first YM2612
    std::int64_t notSetUp = 0;       // started before 0x90 or 0x91
    std::int64_t otherBank = 0;      // data from a bank other than the YM2612 PCM (type 0)
    std::int64_t badRate = 0;        // rate 0 or above MAX_DAC_STREAM_RATE
    std::int64_t missingBlock = 0;   // 0x95 names a block the bank does not hold
    std::int64_t beyondData = 0;     // stopped at an offset beyond its bank
};

// The state of all 255 streams. Commands come in log order with their
// sample times; writesBefore hands out the writes they stand for.
class DacStreams {
public:
    // One command 0x90-0x95, `bytes` from its code byte on (as long as the
    // command), at sample `time`; `blockStarts` and `bankSize` describe the
    // YM2612 PCM bank read so far. A command cut short does nothing.
    void command(std::span<const std::uint8_t> bytes, std::uint64_t time, std::span<const std::size_t> blockStarts,
                 std::size_t bankSize);

    // Appends every write due before sample `limit` that was not handed out
    // yet, in time order (at equal times, lower stream numbers first).
    // Writes per call: at most MAX_DAC_STREAM_RATE per second of `limit`
    // minus the previous limit, per stream.
    void writesBefore(std::uint64_t limit, std::span<const std::uint8_t> bank, std::vector<DacStreamWrite>& out);

    const DacStreamProblems& problems() const { return problems_; }

private:
    struct Stream {
        bool setUp = false;
        bool dataSet = false;
        bool toFirstYm2612 = false;
        std::uint8_t port = 0;
        std::uint8_t reg = 0;
        std::uint8_t bankType = 0;
        std::uint8_t stepSize = 1;
        std::uint8_t stepBase = 0;
        std::uint32_t rate = 0;
        // Playing: write k goes out at anchorTime + (k - anchorIndex) × 44100 / rate.
        bool playing = false;
        std::uint64_t dataStart = 0;
        std::uint64_t length = 0;      // writes per pass
        bool loop = false;
        bool backwards = false;
        std::uint64_t done = 0;        // writes handed out since the start
        std::uint64_t anchorTime = 0;
        std::uint64_t anchorIndex = 0;
        std::uint64_t nextOffset = 0;  // where the stream stands in its bank, step base not added
    };

    void start(Stream& stream, std::uint64_t time, std::uint64_t dataStart, std::uint64_t length, bool loop,
               bool backwards);
    std::uint64_t writeTime(const Stream& stream, std::uint64_t index) const;
    // The bank offset of write `index` less the step base; for a finished
    // stream, the offset behind its last byte.
    std::uint64_t position(const Stream& stream, std::uint64_t index) const;

    std::array<Stream, 255> streams_{};
    std::vector<std::uint8_t> playingStreams_;  // numbers of the streams started, ascending; some may have stopped
    DacStreamProblems problems_;
};

}  // namespace kyrformats
