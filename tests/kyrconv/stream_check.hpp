// The rules of a stream that kyrconv writes, checked by the converter tests
// and by the gym_convert fuzz target: no header, frames of 0xFF (two of them
// open the stream), chip 0 writes, then at most one 0xFD with chip 1 writes
// (never an empty one), no register but 0x28 twice per chip and frame, only
// the registers the converter writes, no key value with bit 2 set, and one
// 0xFB as the last byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>

#include "kyr/stream_format.hpp"
#include "kyr/ym_registers.hpp"

namespace kyrtest {

struct StreamCheck {
    std::string error;  // empty when the stream keeps the rules
    int frames = 0;
    std::array<int, 2> keyEvents{};
    std::array<std::set<int>, 2> registers;
};

inline StreamCheck checkStream(std::span<const std::uint8_t> s) {
    StreamCheck check;
    auto fail = [&](std::size_t at, const std::string& why) {
        check.error = why + " at offset " + std::to_string(at);
        return check;
    };
    if (s.size() < 3 || s[0] != kyr::FRAME_END || s[1] != kyr::FRAME_END) return fail(0, "no leading 0xFF 0xFF");
    if (s.back() != kyr::STREAM_END) return fail(s.size() - 1, "no closing 0xFB");
    std::array<std::array<bool, 256>, 2> seen{};
    int chip = 0;
    int chip1Writes = 0;
    bool selected = false;
    auto endFrame = [&] {
        ++check.frames;
        const bool emptyChip1 = selected && chip1Writes == 0;
        chip = 0;
        chip1Writes = 0;
        selected = false;
        seen = {};
        return !emptyChip1;
    };
    std::size_t p = 1;  // s[0] opens frame 0
    while (p + 1 < s.size()) {
        const std::uint8_t code = s[p];
        if (code == kyr::FRAME_END) {
            if (!endFrame()) return fail(p, "0xFD without chip 1 writes");
            ++p;
        } else if (code == kyr::CHIP1_SELECT) {
            if (selected) return fail(p, "second 0xFD in a frame");
            selected = true;
            chip = 1;
            ++p;
        } else if (kyr::isRegisterNumber(code)) {
            if (p + 2 >= s.size()) return fail(p, "register without value");
            const std::uint8_t value = s[p + 1];
            const auto c = static_cast<std::size_t>(chip);
            const bool ssg0 = code <= 0x05 || (code >= 0x08 && code <= 0x0A);
            const bool ssg1 = code == 0x06 || code == 0x09;
            const bool fm = code == kyr::KEY_REGISTER || code >= kyr::FIRST_CHANNEL_REGISTER;
            if (!(fm || (chip == 0 ? ssg0 : ssg1))) {
                return fail(p, "register " + std::to_string(code) + " not written by the converter");
            }
            if (code == kyr::KEY_REGISTER) {
                if (value & kyr::KEY_PORT1_BIT) return fail(p, "key value with bit 2 set");
                ++check.keyEvents[c];
            } else {
                if (seen[c][code]) return fail(p, "register " + std::to_string(code) + " twice in a frame");
                seen[c][code] = true;
            }
            check.registers[c].insert(code);
            if (chip == 1) ++chip1Writes;
            p += 2;
        } else {
            return fail(p, "code " + std::to_string(code) + " not written by the converter");
        }
    }
    if (p != s.size() - 1) return fail(p, "stream does not end at its 0xFB");
    if (!endFrame()) return fail(p, "0xFD without chip 1 writes");
    return check;
}

}  // namespace kyrtest
