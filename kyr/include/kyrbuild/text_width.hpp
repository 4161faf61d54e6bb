// Columns that UTF-8 text takes on a terminal: East Asian wide characters
// take two, combining marks none, every other character one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kyrbuild {

std::size_t displayWidth(std::string_view text);

// The text cut to at most `width` columns, ending in "..." when cut (never
// inside a character).
std::string fitToWidth(std::string_view text, std::size_t width);

}  // namespace kyrbuild
