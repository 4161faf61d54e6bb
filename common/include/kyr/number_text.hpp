// Numbers in the programs' messages to the user.
#pragma once

#include <cstdint>
#include <string>

namespace kyr {

// Digits in groups of three: 277069 -> "277,069".
std::string groupDigits(std::uint64_t value);

}  // namespace kyr
