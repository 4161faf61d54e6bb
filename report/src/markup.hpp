// Text inside SVG and HTML: read by the one rule for text from outside
// (kyr/display_text.hpp), which leaves nothing XML refuses, then markup
// characters escaped.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "kyr/display_text.hpp"

namespace report::detail {

inline std::string escapeMarkup(std::string_view text) {
    std::string out;
    for (const char c : kyr::displayText(text)) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// A number with at most one decimal, as SVG coordinates are written (a
// picture has tens of thousands of them: integer digits, not printf).
inline std::string decimal(double value) {
    const auto tenths = static_cast<long long>(value * 10.0 + (value < 0 ? -0.5 : 0.5));
    const unsigned long long magnitude = tenths < 0 ? 0ULL - static_cast<unsigned long long>(tenths) : static_cast<unsigned long long>(tenths);
    std::string out = (tenths < 0 ? "-" : "") + std::to_string(magnitude / 10);
    if (magnitude % 10 != 0) {
        out += '.';
        out += static_cast<char>('0' + magnitude % 10);
    }
    return out;
}

// A relative link to a file name: bytes other than letters, digits and
// "-._~/" percent-encoded, so that spaces, '#' and '?' stay part of the name.
inline std::string linkText(std::string_view name) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 0xF];
        }
    }
    return out;
}

}  // namespace report::detail
