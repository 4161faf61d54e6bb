// Expansion of channel code: every short and long reference and every repeat
// block replaced by the ops it replays, as a player would meet them.  Used to
// check that the compression passes keep the music unchanged.
//
// Nesting is at most two levels: a repeat block replays literal ops and
// references, a reference replays one literal op.  Anything deeper, a target
// that is not before its op, an op cut short by the end of the code, or code
// without an end mark is malformed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kyrpak {

enum class ExpandError {
    none,
    targetOutOfRange,  // a back-pointer reaching before the code, to itself or beyond
    truncatedOp,       // an op (or a replayed run) running past the end of the code
    nestingTooDeep,    // a reference to a back-pointer, or a repeat block inside a run
    noEndMark,         // the code ends without an end mark
    outputTooLarge,    // the expansion would exceed the given limit
};

std::string_view expandErrorMessage(ExpandError error);

struct Expansion {
    std::vector<std::uint8_t> ops;  // the flat ops up to and including the end mark
    ExpandError error = ExpandError::none;
    std::size_t errorPos = 0;  // position in the code of the op where expansion failed

    bool ok() const { return error == ExpandError::none; }
};

inline constexpr std::size_t DEFAULT_EXPANSION_LIMIT = std::size_t{1} << 28;

// Replays `code` from position 0 to its end mark.  Never reads outside
// `code`; stops with an error as soon as the output would pass `maxBytes`.
Expansion expandChannelCode(std::span<const std::uint8_t> code,
                            std::size_t maxBytes = DEFAULT_EXPANSION_LIMIT);

}  // namespace kyrpak
