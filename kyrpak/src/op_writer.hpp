// The back-pointing ops that passes 3 and 4 write: the op byte, then the
// count of a repeat block, then the offset field, high byte first.
#pragma once

#include <cstdint>
#include <vector>

#include "kyrpak/channel_code.hpp"

namespace kyrpak::detail {

// A short reference reaching `distance` (1..254) back.
inline void appendShortReference(std::vector<std::uint8_t>& out, int distance) {
    out.push_back(OP_SHORT_REFERENCE);
    out.push_back(shortReferenceOperand(distance));
}

// The offset field of a long reference or repeat block, high byte first.
inline void appendOffsetField(std::vector<std::uint8_t>& out, std::uint16_t field) {
    out.push_back(static_cast<std::uint8_t>(field >> 8));
    out.push_back(static_cast<std::uint8_t>(field & 0xFF));
}

// A long reference reaching `distance` back.
inline void appendLongReference(std::vector<std::uint8_t>& out, int distance) {
    out.push_back(OP_LONG_REFERENCE);
    appendOffsetField(out, offsetField(LONG_REFERENCE_LENGTH, distance));
}

// A repeat block of `count` ops whose run starts `distance` back.
inline void appendRepeatBlock(std::vector<std::uint8_t>& out, std::uint8_t count, int distance) {
    out.push_back(OP_REPEAT_BLOCK);
    out.push_back(count);
    appendOffsetField(out, offsetField(REPEAT_BLOCK_LENGTH, distance));
}

}  // namespace kyrpak::detail
