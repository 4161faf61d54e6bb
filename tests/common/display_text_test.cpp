// The one rule for text from outside: which reading a field gets, and what
// is made visible.  (kyr build's outputs of such text: tests/kyr/outside_text_test.cpp.)
#include <gtest/gtest.h>

#include <string>

#include "kyr/display_text.hpp"

namespace {

// The cases show Shift-JIS refused not only for bad byte pairs but also when its bytes sit inside
// a Latin word, while kana beside Latin letters still read as Shift-JIS. When both fail, every
// byte reads as Windows-1252.
TEST(DisplayText, ReadsEachFieldByTheFirstEncodingItFits) {
    const struct {
        const char* name;
        std::string bytes;
        std::string text;
        kyr::TextEncoding readAs;
    } cases[] = {
        {"UTF-8 stays", "Müller ソニック 🎵", "Müller ソニック 🎵", kyr::TextEncoding::utf8},
        {"Shift-JIS kana and kanji", "\x83\x5C\x83\x6A\x83\x62\x83\x4E \x92\xCA", "ソニック 通", kyr::TextEncoding::shiftJis},
        {"Shift-JIS half-width katakana", "\xBF\xC6\xAF\xB8", "ｿﾆｯｸ", kyr::TextEncoding::shiftJis},
        {"Shift-JIS full-width Latin and symbols", "\x82\x60\x81\x45\x81\x5B", "Ａ・ー", kyr::TextEncoding::shiftJis},
        {"a lead byte at the end is not Shift-JIS", "caf\xE9", "café", kyr::TextEncoding::windows1252},
        {"a level-2 kanji inside a Latin word", "Pok\xE9mon \xE9mile", "Pokémon émile", kyr::TextEncoding::windows1252},
        {"a half-width katakana inside a Latin word", "\xDC" "ber Stra\xDF" "e", "Über Straße", kyr::TextEncoding::windows1252},
        {"half-width katakana apart from Latin letters", "BGM \xBF\xC6\xAF\xB8 2", "BGM ｿﾆｯｸ 2", kyr::TextEncoding::shiftJis},
        {"kana next to Latin letters", "Act\x83\x6A\x83\x62X", "ActニッX", kyr::TextEncoding::shiftJis},
        {"a trail byte out of range is not Shift-JIS", "caf\xE9.gym", "café.gym", kyr::TextEncoding::windows1252},
        {"a row past JIS X 0208 is not Shift-JIS", "\xED\x40", "í@", kyr::TextEncoding::windows1252},
        {"an empty cell is not Shift-JIS", "\x81\xAD", "\uFFFD\u00AD", kyr::TextEncoding::windows1252},
        {"Windows-1252 in 0x80..0x9F", "\x93quoted\x94 \x80", "“quoted” €", kyr::TextEncoding::windows1252},
        {"overlong and surrogate UTF-8", "\xC0\x80\xED\xA0\x80", "À€í\u00A0€", kyr::TextEncoding::windows1252},
        {"controls as pictures", std::string("a\0b\tc\x1B\x7F", 7), "a␀b␉c␛␡", kyr::TextEncoding::utf8},
        {"C1 controls and non-characters", "\xC2\x85\xEF\xBF\xBE\xEF\xBF\xBF", "\uFFFD\uFFFD\uFFFD", kyr::TextEncoding::utf8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const kyr::DisplayText shown = kyr::readDisplayText(c.bytes);
        EXPECT_EQ(shown.text, c.text);
        EXPECT_EQ(shown.readAs, c.readAs);
        // sameAsBytes holds only when nothing was recoded or replaced, such as plain UTF-8 with no
        // controls.
        EXPECT_EQ(shown.sameAsBytes, c.text == c.bytes);
        // The rule leaves its own output as it is.
        EXPECT_EQ(kyr::displayText(shown.text), shown.text);
    }
}

TEST(DisplayText, EveryByteStringComesOutAsWellFormedUtf8) {
    std::string bytes;
    // Two passes append each byte value in turn, so 512 growing prefixes are tried, including
    // bytes cut off mid-sequence at the end.
    for (int pass = 0; pass < 2; ++pass) {
        for (int b = 0; b < 256; ++b) {
            bytes += static_cast<char>(b);
            const std::string text = kyr::displayText(bytes);
            ASSERT_TRUE(kyr::isValidUtf8(text)) << b;
            // Each input byte yields at least one output byte, because replacements and recodings
            // are never shorter than what they replace.
            EXPECT_GE(text.size(), bytes.size()) << "nothing is dropped";
        }
    }
}

}  // namespace
