/*
 * Converts text between UTF-8 and UTF-16LE and shortens UTF-8 without splitting a character.
 * Decoding joins surrogate pairs and turns any unpaired surrogate into U+FFFD. Encoding first
 * passes the text through kyr::displayText and splits code points above U+FFFF into surrogate
 * pairs.
 */
#include "kyrformats/text.hpp"

#include "kyr/display_text.hpp"

namespace kyrformats {

namespace {

void appendUnit(std::vector<std::uint8_t>& out, char32_t unit) {
    // The low byte comes first. Bits above 16 are dropped, so callers pass one UTF-16 unit at a
    // time.
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>((unit >> 8) & 0xFF));
}

}  // namespace

std::string utf16leToUtf8(std::span<const std::uint8_t> units) {
    std::string out;
    // An odd trailing byte is ignored.
    const std::size_t count = units.size() / 2;
    for (std::size_t i = 0; i < count; ++i) {
        const char32_t u = static_cast<char32_t>(units[2 * i] | units[2 * i + 1] << 8);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
            const char32_t low = static_cast<char32_t>(units[2 * i + 2] | units[2 * i + 3] << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Example: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                kyr::appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A high surrogate without a following low one, or a low surrogate on its own, becomes
        // U+FFFD.
        kyr::appendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
    }
    return out;
}

std::vector<std::uint8_t> textToUtf16le(std::string_view text) {
    std::vector<std::uint8_t> out;
    const std::string shown = kyr::displayText(text);
    for (std::string_view rest = shown; !rest.empty();) {
        const kyr::Utf8Character c = kyr::readUtf8Character(rest);
        rest.remove_prefix(c.length);
        // Example: 0x1F600 leaves 0xF600; 0xF600 >> 10 = 0x3D gives D83D, and 0xF600 & 0x3FF =
        // 0x200 gives DE00.
        if (c.code >= 0x10000) {
            const char32_t above = c.code - 0x10000;
            appendUnit(out, 0xD800 + (above >> 10));
            appendUnit(out, 0xDC00 + (above & 0x3FF));
        } else {
            appendUnit(out, c.code);
        }
    }
    return out;
}

std::string truncateUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    // Invalid text is cut at the byte limit without regard for sequences.
    if (!kyr::isValidUtf8(text)) return std::string(text.substr(0, maxBytes));
    std::size_t cut = maxBytes;
    // Step back over continuation bytes to the start of the cut sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut));
}

}  // namespace kyrformats
