/*
 * Translates the partial-keys rule between its command-line words "off", "on" and "auto" and the
 * PartialKeys values, in both directions; any other word gives nullopt.
 */
#include "kyr/key_events.hpp"

namespace kyr {

std::optional<PartialKeys> parsePartialKeys(std::string_view text) {
    if (text == "off") return PartialKeys::dropped;
    if (text == "on") return PartialKeys::keyedOn;
    if (text == "auto") return PartialKeys::keyedOnFromSilence;
    return std::nullopt;
}

std::string_view partialKeysWord(PartialKeys rule) {
    switch (rule) {
        case PartialKeys::dropped: return "off";
        case PartialKeys::keyedOn: return "on";
        case PartialKeys::keyedOnFromSilence: return "auto";
    }
    // Reached only for a value outside the three enumerators, which falls back to "off".
    return "off";
}

}  // namespace kyr
