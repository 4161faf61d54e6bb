// Register facts of the YM2203-type target chips that the converter relies on.
//
//   0x00-0x05  SSG tone periods (fine, coarse) of channels A, B, C
//   0x06       SSG noise period
//   0x08-0x0A  SSG levels of A, B, C (0 silent .. 15 loudest)
//   0x28       key on/off (the YM2612 log uses bit 2 to pick channels 4-6)
//   0x30-0xB3  channel and operator registers kept from the log
//   0xA0-0xA3, 0xA8-0xAB  frequency low bytes; high byte at (r & 0x0B) | 0xA4
//   0xA4-0xA7, 0xAC-0xAF  frequency high bytes: block bits 3-5, F-number bits 8-10 in 0-2
#pragma once

#include <array>
#include <cstdint>

namespace kyrconv {

inline constexpr int CHIP_COUNT = 2;
inline constexpr int REGISTER_COUNT = 256;
inline constexpr int NEVER_WRITTEN = -1;

// One signed entry per chip and register: NEVER_WRITTEN or the value 0..255.
using RegisterImage = std::array<std::array<int, REGISTER_COUNT>, CHIP_COUNT>;

constexpr RegisterImage blankRegisterImage() {
    RegisterImage image{};
    for (auto& chip : image) chip.fill(NEVER_WRITTEN);
    return image;
}

inline constexpr std::uint8_t SSG_TONE_A_FINE = 0x00;
inline constexpr std::uint8_t SSG_NOISE_PERIOD = 0x06;
inline constexpr std::uint8_t SSG_LEVEL_A = 0x08;
inline constexpr std::uint8_t SSG_LEVEL_B = 0x09;
inline constexpr int SSG_MAX_LEVEL = 15;

// The key register's bit that, in the log, selects channels 4-6.
inline constexpr std::uint8_t KEY_PORT1_BIT = 0x04;

inline constexpr std::uint8_t FIRST_CHANNEL_REGISTER = 0x30;
inline constexpr std::uint8_t LAST_CHANNEL_REGISTER = 0xB3;

// Frequency registers of the three channels (and the three extra pairs of the
// channel-3 mode): the high byte sits 4 above its low byte.
inline constexpr std::uint8_t FREQUENCY_HIGH_OFFSET = 4;

constexpr bool isChannelFrequencyLow(std::uint8_t r) {
    return (r >= 0xA0 && r <= 0xA2) || (r >= 0xA8 && r <= 0xAA);
}
constexpr bool isChannelFrequencyHigh(std::uint8_t r) {
    return (r >= 0xA4 && r <= 0xA6) || (r >= 0xAC && r <= 0xAE);
}

// The wider view of the last-writes pass: 0xA3 and 0xAB count as low bytes
// too, with 0xA7 and 0xAF as their high bytes.
constexpr bool isFrequencyLow(std::uint8_t r) { return (r & 0xF4) == 0xA0; }
constexpr bool isFrequencyHigh(std::uint8_t r) { return (r & 0xF4) == 0xA4; }
constexpr std::uint8_t frequencyHighOf(std::uint8_t low) {
    return static_cast<std::uint8_t>((low & 0x0B) | 0xA4);
}

}  // namespace kyrconv
