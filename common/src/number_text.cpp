/*
 * Formats numbers for display: grouped digits, minutes and seconds, percentages and one-based FM
 * channel names.
 */
#include "kyr/number_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kyr {

std::string groupDigits(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit followed by a multiple of three digits; 1234567 gives
        // "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string minutesSeconds(std::int64_t seconds) {
    // Negative times clamp to "0:00"; 125 seconds gives "2:05", and lengthText rounds to whole
    // seconds first.
    const auto whole = static_cast<long long>(std::max<std::int64_t>(seconds, 0));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

std::string lengthText(double seconds) { return minutesSeconds(std::llround(std::max(0.0, seconds))); }

std::string percentText(std::int64_t part, std::int64_t whole) {
    // A zero or negative whole gives "-" instead of dividing; 1 of 3 gives "33.3 %".
    if (whole <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

std::string channelName(int channel) { return "FM " + std::to_string(channel + 1); }

}  // namespace kyr
