// Register map of the YM2203 (the two target chips, chip 0 and chip 1) and
// of the YM2612 (the FM chip of a GYM log), limited to the registers this
// system reads or writes. Both chips share the FM layout from 0x28 on; the
// YM2203 has an SSG at 0x00-0x0F where the YM2612 has nothing.
//
//   register    bit 7   6   5   4   3   2   1   0    what
//   0x00-0x05       [ fine (even) | coarse (odd) ]    SSG tone period of A, B, C
//   0x06            -   -   - [ noise period     ]    SSG noise period, 0-31
//   0x07            -   - [noise C B A][tone C B A]    SSG mixer: a set bit mutes
//   0x08-0x0A       -   -   -   - [ level        ]    SSG level of A, B, C, 15 loudest
//   0x28            [ operator mask ]   -   P [ ch ]   key on/off; P: YM2612 channels 4-6
//   0x2A            [ sample                     ]    YM2612 DAC data (port 0)
//   0x30-0x9F       operator registers, base + 4 * operator slot + channel:
//                   0x30 DT/MUL  0x40 TL  0x50 KS/AR  0x60 AM/DR  0x70 SR
//                   0x80 SL/RR  0x90 SSG-EG
//   0xA0-0xA2       [ F-number bits 0-7          ]    frequency low byte of channel 0-2
//   0xA4-0xA6       -   - [ block   ][ F 8-10    ]    frequency high byte of channel 0-2
//   0xA8-0xAA, 0xAC-0xAE                              the same pairs for the channel-3 mode
//   0xB0-0xB2       -   - [feedback ][ algorithm ]    channel 0-2
//   0xB4-0xB6       L   R [ AMS ]   -   - [ PMS  ]    YM2612 only: output and modulation
//
// A channel or operator register (0x30 on) addresses channel `reg & 3` of its
// chip; 3 addresses none. The frequency high byte sits 4 above its low byte;
// the chip takes both when the low byte is written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kyr {

// The pair of target chips, three FM channels each: FM channel index
// 0-5 = chip * 3 + channel within the chip.
inline constexpr int CHIP_COUNT = 2;
inline constexpr int CHANNELS_PER_CHIP = 3;
inline constexpr int CHANNEL_COUNT = CHIP_COUNT * CHANNELS_PER_CHIP;
inline constexpr int REGISTER_COUNT = 256;

constexpr int chipOfChannel(int channelIndex) { return channelIndex / CHANNELS_PER_CHIP; }
constexpr int chanOfChannel(int channelIndex) { return channelIndex % CHANNELS_PER_CHIP; }

// The channel a channel or operator register addresses (3: none).
constexpr int channelOf(int reg) { return reg & 3; }

// What a program knows of a chip's registers: the last value (0-255) of each,
// or NEVER_WRITTEN.
inline constexpr std::int32_t NEVER_WRITTEN = -1;
using RegisterImage = std::array<std::array<std::int32_t, REGISTER_COUNT>, CHIP_COUNT>;
using RegisterFlags = std::array<std::array<bool, REGISTER_COUNT>, CHIP_COUNT>;

constexpr RegisterImage blankRegisterImage() {
    RegisterImage image{};
    for (auto& chip : image) chip.fill(NEVER_WRITTEN);
    return image;
}

// SSG (YM2203 only).
inline constexpr std::uint8_t SSG_TONE_A_FINE = 0x00;  // + 2 * voice; coarse 1 above
inline constexpr std::uint8_t SSG_NOISE_PERIOD = 0x06;
inline constexpr std::uint8_t SSG_MIXER = 0x07;
inline constexpr std::uint8_t SSG_LEVEL_A = 0x08;      // + voice
inline constexpr std::uint8_t SSG_LEVEL_B = 0x09;
inline constexpr std::uint8_t SSG_LAST_REGISTER = 0x0F;
inline constexpr int SSG_MAX_LEVEL = 15;

// Register 0x27: bits 6-7 the mode of channel 2 (0x40: each operator at its
// own frequency pair, 0xA8-0xAE; 0x80: CSM), the bits below the timers'.
inline constexpr std::uint8_t MODE_REGISTER = 0x27;
inline constexpr std::uint8_t CHANNEL3_MODE_MASK = 0xC0;

// Key on/off: operator mask in bits 4-7, channel in bits 0-1; in a YM2612
// log bit 2 picks channels 4-6, in a KYR stream it is zero.
inline constexpr std::uint8_t KEY_REGISTER = 0x28;
inline constexpr int KEY_MASK_SHIFT = 4;
inline constexpr int KEY_OFF_MASK = 0x0;  // all four operators off
inline constexpr int KEY_ON_MASK = 0xF;   // all four operators on
inline constexpr std::uint8_t KEY_PORT1_BIT = 0x04;

constexpr int keyChannel(std::uint8_t value) { return value & 3; }
constexpr int keyMask(std::uint8_t value) { return value >> KEY_MASK_SHIFT; }
constexpr std::uint8_t keyValue(int mask, int chan) {
    return static_cast<std::uint8_t>(mask << KEY_MASK_SHIFT | chan);
}

inline constexpr std::uint8_t YM2612_DAC_DATA = 0x2A;

// The YM2612 of the Genesis (the NTSC colour burst times 15 / 7).
inline constexpr std::int64_t GENESIS_FM_CLOCK = 7'670'453;

// Channel and operator registers: the range the converter keeps from a log.
inline constexpr std::uint8_t FIRST_CHANNEL_REGISTER = 0x30;
inline constexpr std::uint8_t LAST_CHANNEL_REGISTER = 0xB3;
inline constexpr std::uint8_t TOTAL_LEVEL_FIRST = 0x40;
inline constexpr std::uint8_t TOTAL_LEVEL_LAST = 0x4F;
// KS/AR, AM/DR, SR and SL/RR: the envelope registers.
inline constexpr std::uint8_t ENVELOPE_FIRST = 0x50;
inline constexpr std::uint8_t ENVELOPE_LAST = 0x8F;

inline constexpr int TOTAL_LEVEL_MASK = 0x7F;  // 0 loudest, 127 quietest

constexpr bool isTotalLevelRegister(int reg) { return reg >= TOTAL_LEVEL_FIRST && reg <= TOTAL_LEVEL_LAST; }
constexpr bool isEnvelopeRegister(int reg) { return reg >= ENVELOPE_FIRST && reg <= ENVELOPE_LAST; }

// Feedback and algorithm of channel `chan`: ALGORITHM_BASE + chan.
inline constexpr std::uint8_t ALGORITHM_BASE = 0xB0;
inline constexpr int ALGORITHM_MASK = 0x07;

// The operators that sound (carriers) under each algorithm, as a mask of
// operator slots: slot s is register base + 4 * s, and slots 0-3 hold
// operators 1, 3, 2, 4 in that order.
inline constexpr std::array<int, 8> CARRIER_SLOTS = {0x8, 0x8, 0x8, 0x8, 0xC, 0xE, 0xE, 0xF};
inline constexpr int OPERATOR_SLOTS = 4;
inline constexpr int OPERATOR_SLOT_STRIDE = 4;

constexpr int carrierSlots(std::uint8_t algorithmRegister) {
    return CARRIER_SLOTS[static_cast<std::size_t>(algorithmRegister & ALGORITHM_MASK)];
}

// Frequency pair of channel `chan`: low byte FREQUENCY_LOW_BASE + chan,
// high byte FREQUENCY_HIGH_BASE + chan.
inline constexpr std::uint8_t FREQUENCY_LOW_BASE = 0xA0;
inline constexpr std::uint8_t FREQUENCY_HIGH_BASE = 0xA4;
inline constexpr std::uint8_t FREQUENCY_HIGH_OFFSET = FREQUENCY_HIGH_BASE - FREQUENCY_LOW_BASE;
inline constexpr std::uint8_t FREQUENCY_LAST = 0xAF;

// The 14 bits of a pair as the word high * 256 + low: block in bits 11-13,
// F-number in bits 0-10.
inline constexpr int BLOCK_SHIFT = 11;
inline constexpr int BLOCK_MASK = 0x07;
inline constexpr int HIGHEST_BLOCK = 7;
inline constexpr int FNUMBER_MASK = 0x7FF;
inline constexpr int FNUMBER_LIMIT = FNUMBER_MASK + 1;

constexpr int frequencyWord(std::uint8_t high, std::uint8_t low) { return high << 8 | low; }
constexpr int blockOf(int word) { return (word >> BLOCK_SHIFT) & BLOCK_MASK; }
constexpr int fnumberOf(int word) { return word & FNUMBER_MASK; }
constexpr int toFrequencyWord(int block, int fnumber) { return block << BLOCK_SHIFT | fnumber; }
constexpr std::uint8_t frequencyHigh(int word) { return static_cast<std::uint8_t>(word >> 8); }
constexpr std::uint8_t frequencyLow(int word) { return static_cast<std::uint8_t>(word & 0xFF); }

// The pairs of the three channels and of the channel-3 mode.
constexpr bool isChannelFrequencyLow(std::uint8_t r) {
    return (r >= FREQUENCY_LOW_BASE && r <= FREQUENCY_LOW_BASE + 2) || (r >= 0xA8 && r <= 0xAA);
}
constexpr bool isChannelFrequencyHigh(std::uint8_t r) {
    return (r >= FREQUENCY_HIGH_BASE && r <= FREQUENCY_HIGH_BASE + 2) || (r >= 0xAC && r <= 0xAE);
}

// The wider view of the converter's last-writes pass: 0xA3 and 0xAB count as
// low bytes too, with 0xA7 and 0xAF as their high bytes.
constexpr bool isFrequencyLow(std::uint8_t r) { return (r & 0xF4) == FREQUENCY_LOW_BASE; }
constexpr bool isFrequencyHigh(std::uint8_t r) { return (r & 0xF4) == FREQUENCY_HIGH_BASE; }
constexpr std::uint8_t frequencyHighOf(std::uint8_t low) {
    return static_cast<std::uint8_t>((low & 0x0B) | FREQUENCY_HIGH_BASE);
}

// A register of a chip that can belong to channel `chan` (0-2): above the
// SSG, with `chan` in its low two bits.
constexpr bool isChannelRegister(int reg, int chan) {
    return reg > SSG_LAST_REGISTER && reg < REGISTER_COUNT && channelOf(reg) == chan;
}

// The channel registers of `chan`, ascending: every fourth register from 0x10.
inline constexpr int CHANNEL_REGISTER_COUNT = (REGISTER_COUNT - SSG_LAST_REGISTER - 1) / 4;
using ChannelRegisters = std::array<std::uint8_t, CHANNEL_REGISTER_COUNT>;
constexpr ChannelRegisters channelRegisters(int chan) {
    ChannelRegisters regs{};
    for (int i = 0; i < CHANNEL_REGISTER_COUNT; ++i) {
        regs[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(SSG_LAST_REGISTER + 1 + 4 * i + chan);
    }
    return regs;
}

}  // namespace kyr
