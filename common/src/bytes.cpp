/*
 * Writes the low eight bits of a value as the prefix and two uppercase hex digits.
 */
#include "kyr/bytes.hpp"

namespace kyr {

std::string hexByte(int value, std::string_view prefix) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string text(prefix);
    text += DIGITS[(value >> 4) & 0xF];
    text += DIGITS[value & 0xF];
    return text;
}

}  // namespace kyr
