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
#pragma once

#include <cstddef>
#include <cstdint>

namespace kyrconv {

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

}  // namespace kyrconv
