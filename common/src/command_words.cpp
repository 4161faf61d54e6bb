/*
 * Reads the key-rule options --no-rekey and --partial-keys, given as one word with '=' or as two
 * words, and returns how many words it used, or 0 when words[at] is neither.
 */
#include "kyr/command_words.hpp"

#include <string_view>

namespace kyr {

std::size_t readKeyOption(std::span<const std::string> words, std::size_t at, KeyRules& rules, std::string& error) {
    constexpr std::string_view PARTIAL = "--partial-keys";
    const std::string& word = words[at];
    if (word == "--no-rekey") {
        rules.rekeySounding = false;
        return 1;
    }
    // A longer word counts only with '=' right after the name.
    if (!word.starts_with(PARTIAL) || (word.size() > PARTIAL.size() && word[PARTIAL.size()] != '=')) return 0;
    const bool joined = word.size() > PARTIAL.size();
    if (!joined && at + 1 == words.size()) {
        error = "--partial-keys needs off, on or auto";
        return 1;
    }
    const std::string value = joined ? word.substr(PARTIAL.size() + 1) : words[at + 1];
    if (const auto rule = parsePartialKeys(value)) {
        rules.partialKeys = *rule;
    } else {
        error = "--partial-keys takes off, on or auto, not '" + value + "'";
    }
    // On a missing or bad value the error is set, rules keep their value, and the words are still
    // consumed.
    return joined ? 1 : 2;
}

}  // namespace kyr
