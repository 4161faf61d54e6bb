// The register numbers and values in the replay's and the verify check's messages.
#pragma once

#include <string>

namespace kyrplayer::detail {

// A byte as "$A4".
inline std::string hexByte(int value) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string{'$', digits[(value >> 4) & 0xF], digits[value & 0xF]};
}

}  // namespace kyrplayer::detail
