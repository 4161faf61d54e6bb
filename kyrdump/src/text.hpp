// Text helpers shared by the listings.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kyrdump {

// Bytes as "00 7E 03".
std::string hexBytes(std::span<const std::uint8_t> bytes);
// A header string in double quotes, bytes outside printable ASCII as \xNN.
std::string quoted(std::string_view text);
// Frames as seconds and as m:ss.cc, at 60 frames per second.
std::string duration(std::int64_t frames);
std::string plural(std::int64_t count, const std::string& one, const std::string& many);

}  // namespace kyrdump
