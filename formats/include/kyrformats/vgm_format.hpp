// VGM: a sound-chip log of register writes and waits counted in samples of
// 44.1 kHz, behind a header of little-endian 32-bit fields.
//
//   offset  field                         offset  field
//   0x00    "Vgm "                        0x1C    loop offset (relative to 0x1C, 0 = none)
//   0x04    end of file (relative)        0x20    samples in the loop
//   0x08    version, BCD (0x171 = 1.71)   0x24    recording rate (Hz)
//   0x0C    SN76489 clock                 0x2C    YM2612 clock (1.10 on; before, 0x10)
//   0x14    GD3 offset (relative)         0x34    data offset (relative, 1.50 on)
//   0x18    total samples                 0x44    YM2203 clock (1.51 on)
//
// A chip clock's bit 30 declares a second chip of that kind. The GD3 tag is
// "Gd3 ", version, byte length, then eleven zero-terminated UTF-16LE strings.
//
// Commands used here (the reader knows the length of every other one):
//
//   0x50 dd        SN76489 write           0x61 nn nn   wait n samples
//   0x52 aa dd     YM2612 port 0 write     0x62 / 0x63  wait 735 / 882 samples
//   0x53 aa dd     YM2612 port 1 write     0x66         end of sound data
//   0x55 aa dd     YM2203 write            0x67 0x66 tt ssss data   data block
//   0xA5 aa dd     second YM2203 write     0x7n         wait n + 1 samples
//   0xE0 pppp      seek in the PCM bank    0x8n         YM2612 DAC byte from the bank, wait n
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "kyr/input_kind.hpp"
#include "kyr/stream_format.hpp"

namespace kyrformats {

// The signature lives with the content detector, which tells files apart below this folder.
inline constexpr std::array<std::uint8_t, 4> VGM_MAGIC = kyr::VGM_SIGNATURE;
inline constexpr std::array<std::uint8_t, 4> GD3_MAGIC = {'G', 'd', '3', ' '};

inline constexpr std::uint32_t VGM_SAMPLE_RATE = 44100;
using kyr::FRAMES_PER_SECOND;
inline constexpr std::uint32_t SAMPLES_PER_FRAME = VGM_SAMPLE_RATE / FRAMES_PER_SECOND;  // 735

inline constexpr std::uint32_t VGM_FIRST_VERSION = 0x100;
inline constexpr std::uint32_t VGM_LAST_VERSION = 0x171;

// Header fields (byte offsets).
inline constexpr std::size_t VGM_EOF_FIELD = 0x04;
inline constexpr std::size_t VGM_VERSION_FIELD = 0x08;
inline constexpr std::size_t VGM_SN76489_CLOCK = 0x0C;
inline constexpr std::size_t VGM_YM2413_CLOCK = 0x10;
inline constexpr std::size_t VGM_GD3_FIELD = 0x14;
inline constexpr std::size_t VGM_TOTAL_SAMPLES_FIELD = 0x18;
inline constexpr std::size_t VGM_LOOP_OFFSET_FIELD = 0x1C;
inline constexpr std::size_t VGM_LOOP_SAMPLES_FIELD = 0x20;
inline constexpr std::size_t VGM_RATE_FIELD = 0x24;
inline constexpr std::size_t VGM_YM2612_CLOCK = 0x2C;
inline constexpr std::size_t VGM_DATA_OFFSET_FIELD = 0x34;
inline constexpr std::size_t VGM_YM2203_CLOCK = 0x44;
inline constexpr std::size_t VGM_AY8910_FLAGS_YM2203 = 0x7A;
// Files before 1.50 start their data here; so do later ones whose data offset is 0.
inline constexpr std::size_t VGM_LEGACY_DATA_START = 0x40;
// The header that a 1.51 file has room for (fields up to 0x7F).
inline constexpr std::size_t VGM_151_HEADER_SIZE = 0x80;

inline constexpr std::uint32_t VGM_CLOCK_MASK = 0x3FFFFFFF;
inline constexpr std::uint32_t VGM_SECOND_CHIP_BIT = 0x40000000;
inline constexpr std::uint32_t VGM_CHIP_VARIANT_BIT = 0x80000000;

// Commands.
inline constexpr std::uint8_t VGM_SN76489_WRITE = 0x50;
inline constexpr std::uint8_t VGM_YM2612_PORT0_WRITE = 0x52;
inline constexpr std::uint8_t VGM_YM2612_PORT1_WRITE = 0x53;
inline constexpr std::uint8_t VGM_YM2203_WRITE = 0x55;
inline constexpr std::uint8_t VGM_SECOND_YM2203_WRITE = 0xA5;
inline constexpr std::uint8_t VGM_WAIT = 0x61;
inline constexpr std::uint8_t VGM_WAIT_NTSC_FRAME = 0x62;
inline constexpr std::uint8_t VGM_WAIT_PAL_FRAME = 0x63;
inline constexpr std::uint8_t VGM_END = 0x66;
inline constexpr std::uint8_t VGM_DATA_BLOCK = 0x67;
inline constexpr std::uint8_t VGM_PCM_SEEK = 0xE0;
inline constexpr std::uint8_t VGM_SHORT_WAIT_BASE = 0x70;  // 0x70..0x7F
inline constexpr std::uint8_t VGM_DAC_WRITE_BASE = 0x80;   // 0x80..0x8F
inline constexpr std::uint8_t VGM_DAC_WRITE_LAST = 0x8F;
inline constexpr std::uint8_t VGM_DAC_STREAM_FIRST = 0x90;
inline constexpr std::uint8_t VGM_DAC_STREAM_LAST = 0x95;

inline constexpr std::uint32_t VGM_NTSC_FRAME_SAMPLES = 735;
inline constexpr std::uint32_t VGM_PAL_FRAME_SAMPLES = 882;

// Data block: 0x67 0x66 type size(32 bits, bit 31 marks the second chip) data.
inline constexpr std::size_t VGM_DATA_BLOCK_HEADER = 7;
inline constexpr std::uint8_t VGM_BLOCK_YM2612_PCM = 0x00;
inline constexpr std::uint32_t VGM_BLOCK_SIZE_MASK = 0x7FFFFFFF;

// Length in bytes of every command, operands included, by its first byte;
// 0 for an unknown one. A data block (0x67) adds its data to the 7 bytes here,
// and 0x40-0x4E have one operand before version 1.60.
struct VgmCommandRange {
    std::uint8_t first;
    std::uint8_t last;
    std::uint8_t length;
};
inline constexpr VgmCommandRange VGM_COMMAND_RANGES[] = {
    {0x30, 0x3F, 2},                     // second SN76489 and reserved, one operand
    {0x40, 0x4E, 3},                     // reserved, two operands (1.60 on)
    {0x4F, VGM_SN76489_WRITE, 2},        // Game Gear stereo, SN76489
    {0x51, 0x5F, 3},                     // YM chip register writes
    {VGM_WAIT, VGM_WAIT, 3},             // wait n samples (16 bits)
    {VGM_WAIT_NTSC_FRAME, VGM_WAIT_PAL_FRAME, 1},
    {0x64, 0x64, 4},                     // override of a wait length
    {VGM_END, VGM_END, 1},
    {VGM_DATA_BLOCK, VGM_DATA_BLOCK, VGM_DATA_BLOCK_HEADER},
    {0x68, 0x68, 12},                    // PCM RAM write
    {VGM_SHORT_WAIT_BASE, VGM_DAC_WRITE_LAST, 1},
    {VGM_DAC_STREAM_FIRST, 0x91, 5},     // DAC stream setup and data
    {0x92, 0x92, 6},                     // DAC stream frequency
    {0x93, 0x93, 11},                    // DAC stream start
    {0x94, 0x94, 2},                     // DAC stream stop
    {VGM_DAC_STREAM_LAST, VGM_DAC_STREAM_LAST, 5},  // DAC stream fast start
    {0xA0, 0xBF, 3},                     // second-chip and other register writes
    {0xC0, 0xDF, 4},                     // memory writes
    {VGM_PCM_SEEK, 0xFF, 5},             // PCM bank seek and others with four operands
};
inline constexpr std::uint8_t VGM_SHORT_RESERVED_FIRST = 0x40;  // one operand before 1.60
inline constexpr std::uint8_t VGM_SHORT_RESERVED_LAST = 0x4E;
inline constexpr std::uint32_t VGM_TWO_OPERAND_RESERVED_SINCE = 0x160;

constexpr std::array<std::uint8_t, 256> vgmCommandLengths() {
    std::array<std::uint8_t, 256> lengths{};
    for (const VgmCommandRange& range : VGM_COMMAND_RANGES) {
        for (int c = range.first; c <= range.last; ++c) lengths[static_cast<std::size_t>(c)] = range.length;
    }
    return lengths;
}
inline constexpr std::array<std::uint8_t, 256> VGM_COMMAND_LENGTHS = vgmCommandLengths();

// GD3 strings, in file order.
enum Gd3Field : int {
    GD3_TRACK = 0,
    GD3_TRACK_JP,
    GD3_GAME,
    GD3_GAME_JP,
    GD3_SYSTEM,
    GD3_SYSTEM_JP,
    GD3_AUTHOR,
    GD3_AUTHOR_JP,
    GD3_DATE,
    GD3_RIPPER,
    GD3_NOTES,
    GD3_FIELD_COUNT
};
inline constexpr std::uint32_t GD3_VERSION = 0x100;
inline constexpr std::size_t GD3_HEADER_SIZE = 12;

// Version as text: 0x151 -> "1.51".
std::string versionText(std::uint32_t version);

}  // namespace kyrformats
