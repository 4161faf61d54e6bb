#include "kyrbuild/text_width.hpp"

#include <cstdint>

namespace kyrbuild {

namespace {

struct Character {
    char32_t code;
    std::size_t length;  // bytes
};

// One character from `text` (not empty); a malformed byte counts as one
// character of its own.
Character nextCharacter(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || length > text.size()) return {lead, 1};
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return {lead, 1};
        code = (code << 6) | (next & 0x3F);
    }
    return {code, length};
}

int columnsOf(char32_t code) {
    if ((code >= 0x0300 && code <= 0x036F) || (code >= 0x200B && code <= 0x200F) || code == 0xFE0F) return 0;
    const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0x303E) ||
                      (code >= 0x3041 && code <= 0xA4CF) || (code >= 0xAC00 && code <= 0xD7A3) ||
                      (code >= 0xF900 && code <= 0xFAFF) || (code >= 0xFE30 && code <= 0xFE4F) ||
                      (code >= 0xFF00 && code <= 0xFF60) || (code >= 0xFFE0 && code <= 0xFFE6) ||
                      (code >= 0x1F300 && code <= 0x1F64F) || (code >= 0x1F900 && code <= 0x1F9FF) ||
                      (code >= 0x20000 && code <= 0x3FFFD);
    return wide ? 2 : 1;
}

}  // namespace

std::size_t displayWidth(std::string_view text) {
    std::size_t width = 0;
    while (!text.empty()) {
        const Character c = nextCharacter(text);
        width += static_cast<std::size_t>(columnsOf(c.code));
        text.remove_prefix(c.length);
    }
    return width;
}

std::string fitToWidth(std::string_view text, std::size_t width) {
    if (displayWidth(text) <= width) return std::string(text);
    constexpr std::string_view MARK = "...";
    if (width < MARK.size()) return std::string(MARK.substr(0, width));
    std::string out;
    std::size_t used = 0;
    while (!text.empty()) {
        const Character c = nextCharacter(text);
        const auto columns = static_cast<std::size_t>(columnsOf(c.code));
        if (used + columns > width - MARK.size()) break;
        out.append(text.substr(0, c.length));
        used += columns;
        text.remove_prefix(c.length);
    }
    return out + std::string(MARK);
}

}  // namespace kyrbuild
