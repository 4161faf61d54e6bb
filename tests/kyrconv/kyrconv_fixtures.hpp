// Helpers of the converter tests: kyrconv's banner and GYM files built from commands.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "kyr/gym_format.hpp"
#include "test_support.hpp"

namespace kyrconvtest {

using kyrtest::Bytes;

// The lines kyrconv prints first, whatever the run.
inline const std::string BANNER = "kyrconv v0.1\n\n";

// A GYM file whose commands start at offset 256, behind a header of `fill`.
inline Bytes gymFile(const Bytes& commands, int fill = 0) {
    Bytes file(kyr::GYM_COMMAND_OFFSET + commands.size(), static_cast<std::uint8_t>(fill));
    std::copy(commands.begin(), commands.end(), file.begin() + static_cast<std::ptrdiff_t>(kyr::GYM_COMMAND_OFFSET));
    return file;
}

}  // namespace kyrconvtest
