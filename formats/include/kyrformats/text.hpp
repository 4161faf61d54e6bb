// Text in the tags of the formats: UTF-16LE in GD3 tags, 8-bit strings in
// GYM headers and KYR stream headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kyrformats {

// UTF-16LE code units (two bytes each, an odd last byte ignored) to UTF-8;
// unpaired surrogates become U+FFFD.
std::string utf16leToUtf8(std::span<const std::uint8_t> units);

// 8-bit text to UTF-16LE code units, without terminator, as kyr::displayText
// reads it (kyr/display_text.hpp).
std::vector<std::uint8_t> textToUtf16le(std::string_view text);

// At most `maxBytes` bytes of `text`, never cutting a UTF-8 sequence apart.
std::string truncateUtf8(std::string_view text, std::size_t maxBytes);

}  // namespace kyrformats
