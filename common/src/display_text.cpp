#include "kyr/display_text.hpp"

#include <array>
#include <cstdint>
#include <optional>

#include "jis_x0208.hpp"

namespace kyr {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;
constexpr char32_t CONTROL_PICTURES = 0x2400;  // U+2400..U+241F picture U+0000..U+001F
constexpr char32_t DELETE_PICTURE = 0x2421;

// Windows-1252 at 0x80..0x9F; 0 where it has no character.
constexpr std::array<char16_t, 32> WINDOWS_1252_HIGH = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Shift-JIS bytes: 0x00..0x7F ASCII, 0xA1..0xDF half-width katakana
// (U+FF61..U+FF9F), a lead byte 0x81..0x9F or 0xE0..0xEF and a trail byte
// 0x40..0x7E or 0x80..0xFC for a JIS X 0208 character.  A lead byte takes
// two rows: trail bytes up to 0x9E give the odd row's cells 1..94 (skipping
// 0x7F), from 0x9F on the even row's.
constexpr std::uint8_t HALF_WIDTH_FIRST = 0xA1;
constexpr std::uint8_t HALF_WIDTH_LAST = 0xDF;
constexpr char32_t HALF_WIDTH_KATAKANA = 0xFF61;

bool isShiftJisLead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF); }

std::optional<char32_t> shiftJisCharacter(std::uint8_t lead, std::uint8_t trail) {
    if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return std::nullopt;
    const std::size_t rowPair = lead <= 0x9F ? lead - 0x81u : lead - 0xC1u;
    const bool evenRow = trail >= 0x9F;
    const std::size_t row = 2 * rowPair + (evenRow ? 1 : 0);  // from 0
    const std::size_t cell = evenRow ? trail - 0x9Fu : trail - 0x40u - (trail > 0x7F ? 1u : 0u);
    if (row >= detail::JIS_X_0208_ROWS) return std::nullopt;
    const char16_t code = detail::JIS_X_0208[row][cell];
    if (code == detail::JIS_X_0208_EMPTY) return std::nullopt;
    return code;
}

bool isAsciiLetter(std::uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// The characters of the whole field as Shift-JIS, or nothing.  Half-width
// katakana and the lead bytes of level-2 kanji (0xE0..0xEF) are the bytes of
// Latin-1's accented letters (À..ï); such a character next to an ASCII letter
// is one inside a Latin word ("Pokémon", "Über"), and the field is not
// Shift-JIS.
std::optional<std::u32string> readShiftJis(std::string_view bytes) {
    std::u32string codes;
    bool afterLetter = false;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        std::size_t length = 1;
        std::optional<char32_t> code;
        bool latinLetterByte = false;
        if (b < 0x80) {
            code = b;
        } else if (b >= HALF_WIDTH_FIRST && b <= HALF_WIDTH_LAST) {
            code = HALF_WIDTH_KATAKANA + (b - HALF_WIDTH_FIRST);
            latinLetterByte = true;
        } else if (isShiftJisLead(b) && i + 1 < bytes.size()) {
            code = shiftJisCharacter(b, static_cast<std::uint8_t>(bytes[i + 1]));
            length = 2;
            latinLetterByte = b >= 0xE0;
        }
        if (!code) return std::nullopt;
        const bool beforeLetter = i + length < bytes.size() && isAsciiLetter(static_cast<std::uint8_t>(bytes[i + length]));
        if (latinLetterByte && (afterLetter || beforeLetter)) return std::nullopt;
        codes += *code;
        afterLetter = length == 1 && isAsciiLetter(b);
        i += length;
    }
    return codes;
}

char32_t windows1252Character(std::uint8_t b) {
    if (b < 0x80 || b >= 0xA0) return b;
    const char16_t code = WINDOWS_1252_HIGH[b - 0x80u];
    return code == 0 ? REPLACEMENT : code;
}

// A character as it may be shown.
char32_t visible(char32_t code) {
    if (code < 0x20) return CONTROL_PICTURES + code;
    if (code == 0x7F) return DELETE_PICTURE;
    if ((code >= 0x80 && code <= 0x9F) || code == 0xFFFE || code == 0xFFFF) return REPLACEMENT;
    return code;
}

}  // namespace

Utf8Character readUtf8Character(std::string_view text) {
    if (text.empty()) return {};
    const auto lead = static_cast<std::uint8_t>(text[0]);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t code = 0, least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07u, least = 0x10000;
    } else {
        return {};
    }
    if (text.size() < length) return {};
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(text[i]);
        if ((next & 0xC0) != 0x80) return {};
        code = (code << 6) | (next & 0x3Fu);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
    return {code, length};
}

bool isValidUtf8(std::string_view text) {
    while (!text.empty()) {
        const Utf8Character c = readUtf8Character(text);
        if (c.length == 0) return false;
        text.remove_prefix(c.length);
    }
    return true;
}

void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

DisplayText readDisplayText(std::string_view bytes) {
    DisplayText shown;
    if (isValidUtf8(bytes)) {
        for (std::string_view rest = bytes; !rest.empty();) {
            const Utf8Character c = readUtf8Character(rest);
            appendUtf8(shown.text, visible(c.code));
            rest.remove_prefix(c.length);
        }
    } else if (const auto codes = readShiftJis(bytes)) {
        shown.readAs = TextEncoding::shiftJis;
        for (const char32_t code : *codes) appendUtf8(shown.text, visible(code));
    } else {
        shown.readAs = TextEncoding::windows1252;
        for (const char b : bytes) appendUtf8(shown.text, visible(windows1252Character(static_cast<std::uint8_t>(b))));
    }
    shown.sameAsBytes = shown.text == bytes;
    return shown;
}

}  // namespace kyr
