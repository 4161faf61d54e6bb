// Byte strings, and bytes as hex text in the programs' messages and listings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kyr {

// Every buffer of file bytes: a stream, a channel code, a module, a GYM or VGM.
using Bytes = std::vector<std::uint8_t>;

// The low byte of `value` as two upper-case hex digits behind `prefix`. The
// messages use three forms: "$A4" (replay and verify), "A4" (kyrdump
// listings) and "0x0A" (VGM reader).
std::string hexByte(int value, std::string_view prefix = "");

}  // namespace kyr
