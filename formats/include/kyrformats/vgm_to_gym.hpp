// VGM (YM2612 + SN76489) to GYM: one GYM wait per 735 samples; DAC bytes,
// logged one by one (0x8n) or sent by DAC streams (0x90-0x95), as port-0
// writes to 0x2A in the frame of their time.
//
// The GYM and its "GYMX" header: kyr/gym_format.hpp, with where kyrconv puts
// a GYM frame in its stream (it reads commands from byte 256 on and folds the
// header's zero tail, read as waits, into one frame). The header this
// writer makes has zero comment, loop and packed fields; only the song and
// game titles are filled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kyr/gym_format.hpp"
#include "kyrformats/gzip.hpp"
#include "kyrformats/vgm_format.hpp"
#include "kyrformats/vgm_reader.hpp"

namespace kyrformats {

std::vector<std::uint8_t> gymHeader(std::string_view song, std::string_view game);

struct GymOptions {
    bool raw = false;         // no header: the commands alone
    bool dacStreams = true;   // write the DAC bytes of DAC streams (0x90-0x95); off: skip the streams
    // Off: DAC data writes (port 0, 0x2A) are counted but left out of the
    // GYM, except those that change what kyrconv makes of it: the first
    // command of the log (before it kyrconv folds the waits into one frame)
    // and one after a port-1 write in the same frame (kyrconv selects chip 0
    // again there).  kyrconv drops DAC writes, so its stream is the same,
    // from a log a fraction of the size.  For programs that only count them.
    bool dacBytes = true;
};

enum class VgmToGymError {
    none,
    cannotDecompress,  // the gzip data cannot be inflated
    unreadableVgm,     // the header or a command cannot be read
    otherChips,        // the header declares chips a GYM cannot hold
    noChips,           // the header declares neither a YM2612 nor an SN76489
    gymTooLarge,       // the GYM would pass its size limit
};

struct VgmToGymErrorDetail {
    InflateError inflate = InflateError::none;  // cannotDecompress
    InflateErrorDetail inflateDetail;
    VgmReadError read = VgmReadError::none;     // unreadableVgm
    VgmReadErrorDetail readDetail;
    std::vector<VgmChip> chips;                 // otherChips: the chips a GYM cannot hold
    std::size_t limit = 0;                      // gymTooLarge: in bytes
};

// "cannot decompress: the compressed data is cut off", "the VGM uses a YM2413; ...", ...
std::string vgmToGymErrorMessage(VgmToGymError error, const VgmToGymErrorDetail& detail = {});

struct GymConversion {
    VgmToGymError error = VgmToGymError::none;
    VgmToGymErrorDetail errorDetail;
    std::vector<std::uint8_t> gym;
    bool compressed = false;           // the input was gzip-compressed
    std::uint32_t version = 0;
    std::uint64_t samples = 0;         // 44.1 kHz samples of all waits
    std::int64_t frames = 0;           // GYM waits written
    std::optional<std::int64_t> loopFrame;        // GYM frame holding the VGM loop start
    std::optional<std::int64_t> kyrconvLoopFrame; // that frame in the stream kyrconv makes of this GYM (kyr::gymStreamFrame)
    std::string song;
    std::string game;
    Gd3Tag tag;                        // the whole GD3 tag, strings untruncated
    bool hasYm2612 = false;            // the VGM declares the FM chip
    std::int64_t portWrites = 0;       // YM2612 writes, DAC bytes included
    std::int64_t psgWrites = 0;
    std::int64_t dacWrites = 0;
    std::int64_t dacBytesMissing = 0;  // 0x8n beyond the PCM bank: waited, not written
    std::int64_t dacStreamCommands = 0;// 0x90-0x95
    std::int64_t dacStreamWrites = 0;  // DAC writes made from them (in portWrites, not in dacWrites)
    std::int64_t dacWritesLeftOut = 0; // with dacBytes off: DAC data writes counted above, not in the GYM
    std::vector<std::int64_t> dacFramesLeftOut;  // the GYM frames (waits before them) of those writes, each once, ascending
    std::int64_t skippedCommands = 0;  // every other command skipped by its length
    std::vector<std::string> notes;    // what the user should know about the result

    bool ok() const { return error == VgmToGymError::none; }
    std::string errorMessage() const { return vgmToGymErrorMessage(error, errorDetail); }
    double seconds() const { return static_cast<double>(frames) / FRAMES_PER_SECOND; }
};

// `file` is the VGM as stored: plain or gzip-compressed.
GymConversion vgmToGym(std::span<const std::uint8_t> file, const GymOptions& options = {});

}  // namespace kyrformats
