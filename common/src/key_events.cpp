#include "kyr/key_events.hpp"

namespace kyr {

std::optional<PartialKeys> parsePartialKeys(std::string_view text) {
    if (text == "off") return PartialKeys::dropped;
    if (text == "on") return PartialKeys::keyedOn;
    return std::nullopt;
}

}  // namespace kyr
