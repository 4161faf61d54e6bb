/*
 * Measures and clips text by terminal columns rather than by bytes. Both public functions walk the
 * text one UTF-8 character at a time through nextCharacter and add up columnsOf for each
 * character.
 */
#include "kyrbuild/text_width.hpp"

#include "kyr/display_text.hpp"

namespace kyrbuild {

namespace {

// One character from `text` (not empty); a malformed byte counts as one
// character of its own.
kyr::Utf8Character nextCharacter(std::string_view text) {
    const kyr::Utf8Character c = kyr::readUtf8Character(text);
    // A malformed byte becomes a character of length 1 with the byte as its code, so the loops
    // always move forward.
    return c.length > 0 ? c : kyr::Utf8Character{static_cast<unsigned char>(text[0]), 1};
}

int columnsOf(char32_t code) {
    // Combining marks, zero-width spaces and joiners, and variation selector 16 take no column.
    if ((code >= 0x0300 && code <= 0x036F) || (code >= 0x200B && code <= 0x200F) || code == 0xFE0F) return 0;
    // East Asian wide ranges (Hangul, CJK, kana, fullwidth forms) and two emoji blocks take two
    // columns; everything else takes one.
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
        const kyr::Utf8Character c = nextCharacter(text);
        width += static_cast<std::size_t>(columnsOf(c.code));
        text.remove_prefix(c.length);
    }
    return width;
}

std::string fitToWidth(std::string_view text, std::size_t width) {
    if (displayWidth(text) <= width) return std::string(text);
    constexpr std::string_view MARK = "...";
    // Too narrow for the mark gives only part of it: width 2 gives "..".
    if (width < MARK.size()) return std::string(MARK.substr(0, width));
    std::string out;
    std::size_t used = 0;
    while (!text.empty()) {
        const kyr::Utf8Character c = nextCharacter(text);
        const auto columns = static_cast<std::size_t>(columnsOf(c.code));
        // Keeps whole characters while they fit before the mark: "abcdefgh" at width 6 gives
        // "abc...". A wide character that would cross the limit is dropped, so the result can come
        // out one column short.
        if (used + columns > width - MARK.size()) break;
        out.append(text.substr(0, c.length));
        used += columns;
        text.remove_prefix(c.length);
    }
    return out + std::string(MARK);
}

}  // namespace kyrbuild
