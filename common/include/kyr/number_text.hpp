// Numbers in the text the programs show people: messages, tables, pictures
// and pages all write them through these.
#pragma once

#include <cstdint>
#include <string>

namespace kyr {

// Digits in groups of three: 277069 -> "277,069".
std::string groupDigits(std::uint64_t value);

// "m:ss" for whole seconds, the minutes not capped (3600 -> "60:00"); a
// negative count reads as 0.
std::string minutesSeconds(std::int64_t seconds);

// "m:ss" for a length in seconds, rounded to the nearest second.
std::string lengthText(double seconds);

// "12.3 %": `part` of `whole` with one decimal; "-" when `whole` is not positive.
std::string percentText(std::int64_t part, std::int64_t whole);

// "FM 1".."FM 6": an FM channel (counted from 0) as people count it.
std::string channelName(int channel);

}  // namespace kyr
