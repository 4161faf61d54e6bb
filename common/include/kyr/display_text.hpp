// Text from outside for people: file names, VGM tags, GYM header fields and
// stream header strings are bytes in whatever encoding their maker used.
// Every table, JSON document, picture, page and VGM tag shows them through
// displayText, by one rule:
//
//   1. bytes that are well-formed UTF-8 are read as UTF-8 (no overlong form,
//      no surrogate, nothing above U+10FFFF);
//   2. otherwise, when the whole field reads as Shift-JIS (ASCII, half-width
//      katakana 0xA1..0xDF, and double-byte characters of JIS X 0208 rows 1
//      to 84: symbols, full-width Latin, kana, Greek, Cyrillic, box drawing
//      and both levels of kanji), as Shift-JIS, as old Japanese logs are
//      written; except where a half-width katakana or a level-2 kanji (lead
//      byte 0xE0..0xEF) stands next to an ASCII letter: those bytes are
//      Latin-1's accented letters, there inside a word ("Pokémon", "Über");
//   3. otherwise byte by byte as Windows-1252: Latin-1, with the printable
//      characters Windows puts at 0x80..0x9F (its five unused bytes there
//      become U+FFFD).
//
// Then what no table or markup may hold is made visible: the control
// characters U+0000..U+001F as their pictures U+2400..U+241F, U+007F as
// U+2421, U+0080..U+009F and the non-characters U+FFFE and U+FFFF as U+FFFD.
// The result is well-formed UTF-8 that XML and JSON take, and the rule leaves
// its own output as it is.  Nothing is dropped: each byte or character
// becomes at least one character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kyr {

// One UTF-8 character at the start of `text`; length 0 when the bytes there
// are not a well-formed sequence (or `text` is empty).
struct Utf8Character {
    char32_t code = 0;
    std::size_t length = 0;
};
Utf8Character readUtf8Character(std::string_view text);

bool isValidUtf8(std::string_view text);

void appendUtf8(std::string& out, char32_t code);

enum class TextEncoding { utf8, shiftJis, windows1252 };

struct DisplayText {
    std::string text;
    TextEncoding readAs = TextEncoding::utf8;
    bool sameAsBytes = true;  // the text is the bytes themselves
};

DisplayText readDisplayText(std::string_view bytes);

inline std::string displayText(std::string_view bytes) { return readDisplayText(bytes).text; }

}  // namespace kyr
