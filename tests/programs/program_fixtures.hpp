// One small file of each kind the programs read, for the tests that run all six.
#pragma once

#include <random>
#include <string>

#include "test_support.hpp"
#include "vgm_builder.hpp"

namespace programstest {

using kyrtest::Bytes;

inline Bytes gymCommands() {
    Bytes commands;
    for (int i = 0; i < 8; ++i) {
        commands.insert(commands.end(), {0x01, 0xA4, 0x22, 0x01, 0xA0, static_cast<std::uint8_t>(0x60 + i), 0x01, 0x28,
                                         0xF0, 0x03, 0x9F, 0x00});
    }
    return commands;
}

// "GYMX", the rest of the 428-byte header zero, then the commands.
inline Bytes gymLog() {
    Bytes file(428, 0);
    std::copy_n("GYMX", 4, file.begin());
    const Bytes commands = gymCommands();
    file.insert(file.end(), commands.begin(), commands.end());
    return file;
}

inline Bytes vgmFile() {
    formatstest::VgmBuilder b;
    b.cmd({0x52, 0x28, 0xF0}).wait(735 * 3).cmd({0x52, 0x28, 0x00}).wait(735);
    return b.build();
}

inline Bytes kyrStream() {
    return kyrtest::bytes(
        {0xFF, 0xFF, 0xA4, 0x22, 0xA0, 0x69, 0x28, 0xF0, 0xFF, 0x80, 0x1F, 0xFF, 0xFD, 0x28, 0xF1, 0xFF, 0xFB});
}

// Signature, offsets and reserved words, three empty strings, six silent codes.
inline Bytes module() {
    Bytes file = {'K', 'Y', 'R', 'p', 'a', 'k', '1', '.', '1', '2'};
    for (int c = 0; c < 6; ++c) file.insert(file.end(), {static_cast<std::uint8_t>(37 + 3 * c), 0});
    file.insert(file.end(), 15, 0);
    for (int c = 0; c < 6; ++c) file.insert(file.end(), {0x00, 0x7E, 0x7F});
    return file;
}

inline Bytes noise() {
    std::mt19937 rng(4242);
    Bytes out(2000);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

}  // namespace programstest
