// Words of the command lines that kyrpak and kyrdump read by hand.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "kyr/key_events.hpp"

namespace kyr {

// The key option at words[at]: "--no-rekey", "--partial-keys on|off" or
// "--partial-keys=on|off", set in `rules`.  Returns how many words it took,
// 0 when words[at] is no key option; a missing or bad value takes its words
// and says why in `error`.
std::size_t readKeyOption(std::span<const std::string> words, std::size_t at, KeyRules& rules, std::string& error);

}  // namespace kyr
