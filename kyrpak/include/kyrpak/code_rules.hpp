// The rules of channel code that kyrpak writes, beyond expanding to the
// right ops: what a player relies on to replay it in two levels at most.
//
//   - the ops, walked from position 0 by opLength, end exactly at the end of
//     the code, and the end mark is the last op and the only one;
//   - a short or long reference points back at the start of an op of that
//     walk that is literal (not a reference or repeat block) and 3 bytes or
//     longer, within its reach;
//   - a repeat block replays 1..255 ops from the start of an op of that walk,
//     within its reach; the ops it replays lie wholly before it and are
//     literal ops or references, never a repeat block or the end mark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kyrpak {

struct RuleBreak {
    std::size_t position = 0;  // of the op at fault
    std::string what;
};

// The first rule `code` breaks, or nothing.  Never reads outside `code`.
std::optional<RuleBreak> findRuleBreak(std::span<const std::uint8_t> code);

}  // namespace kyrpak
