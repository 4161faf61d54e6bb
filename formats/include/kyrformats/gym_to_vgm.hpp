// GYM to VGM (YM2612 + SN76489), the way back from vgm2gym: each GYM wait
// becomes a 735-sample wait, each port write and PSG write the VGM command
// for it, so any VGM player plays a GYM log, and a log with its tags and
// loop can be shipped as a VGZ.
//
//   GYM            VGM
//   0x00           0x62           wait one frame (735 samples)
//   0x01 r v       0x52 r v       YM2612 port 0 write
//   0x02 r v       0x53 r v       YM2612 port 1 write
//   0x03 d         0x50 d         SN76489 write
//
// The VGM is version 1.50 with a 64-byte header: the Genesis clocks
// (kyr::GENESIS_PSG_CLOCK, kyr::GENESIS_FM_CLOCK), the Sega PSG's noise
// (feedback 0x0009, 16-bit shift register), rate 60.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kyrformats {

struct GenesisVgmTags {
    std::string track;
    std::string game;
    std::string author;
    std::string notes;
};

enum class GymToVgmError {
    none,
    unknownCommand,   // a command byte the GYM does not define
    commandCutShort,  // a command longer than the bytes left
    loopNotBeforeEnd, // the loop frame is negative or not before the end
    tooLong,          // more frames than a VGM's 32-bit sample count holds
};

struct GymToVgmErrorDetail {
    std::size_t position = 0;   // unknownCommand, commandCutShort: the command's byte
    std::uint8_t command = 0;   // unknownCommand
    std::int64_t loopFrame = 0; // loopNotBeforeEnd
    std::int64_t frames = 0;    // loopNotBeforeEnd, tooLong: the frames of the log
};

// "unknown GYM command 7 at byte 12", ...
std::string gymToVgmErrorMessage(GymToVgmError error, const GymToVgmErrorDetail& detail = {});

struct GenesisVgm {
    GymToVgmError error = GymToVgmError::none;
    GymToVgmErrorDetail errorDetail;
    std::vector<std::uint8_t> vgm;
    std::int64_t frames = 0;
    bool ok() const { return error == GymToVgmError::none; }
    std::string errorMessage() const { return gymToVgmErrorMessage(error, errorDetail); }
};

// `gym` with a "GYMX" header (commands from byte 428) or without (from byte
// 0). `loopFrame`, when given, is the GYM frame the VGM loops back to; it
// must lie before the end. An unknown command or one cut short is an error.
GenesisVgm gymToVgm(std::span<const std::uint8_t> gym, const GenesisVgmTags& tags,
                    std::optional<std::int64_t> loopFrame = std::nullopt);

}  // namespace kyrformats
