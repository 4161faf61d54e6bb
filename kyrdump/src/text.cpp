/*
 * Formats hex bytes, escaped header strings, durations from a frame count and counted nouns for
 * the listings.
 */
#include "text.hpp"

#include "kyr/bytes.hpp"
#include "kyr/stream_format.hpp"

namespace kyrdump {

namespace {
constexpr std::int64_t FRAMES_PER_SECOND = kyr::FRAMES_PER_SECOND;
}

std::string hexBytes(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const std::uint8_t b : bytes) {
        if (!text.empty()) text += ' ';
        text += kyr::hexByte(b);
    }
    return text;
}

std::string quoted(std::string_view text) {
    std::string q = "\"";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // The quote and the backslash are escaped too, so every backslash in the output starts an
        // escape and no quote ends the string early.
        if (b < 0x20 || b >= 0x7F || c == '"' || c == '\\') {
            q += "\\x" + kyr::hexByte(b);
        } else {
            q += c;
        }
    }
    return q + "\"";
}

std::string duration(std::int64_t frames) {
    // Rounded to milliseconds and to hundredths.
    const std::int64_t ms = (frames * 1000 + FRAMES_PER_SECOND / 2) / FRAMES_PER_SECOND;
    const std::int64_t cs = (frames * 100 + FRAMES_PER_SECOND / 2) / FRAMES_PER_SECOND;
    std::string msPart = std::to_string(ms % 1000);
    msPart.insert(0, 3 - msPart.size(), '0');
    // Seconds within the minute come from the centisecond count, and the minutes are cs / 6000.
    std::string secPart = std::to_string(cs / 100 % 60);
    secPart.insert(0, 2 - secPart.size(), '0');
    std::string csPart = std::to_string(cs % 100);
    csPart.insert(0, 2 - csPart.size(), '0');
    return std::to_string(ms / 1000) + "." + msPart + " s (" + std::to_string(cs / 6000) + ":" + secPart + "." +
           csPart + ")";
}

// Only exactly 1 takes the singular; 0 and negative counts take the plural.
std::string plural(std::int64_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace kyrdump
