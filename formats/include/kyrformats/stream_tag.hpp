// Tagging a KYR stream: the "KYRD" header's three strings (title, author,
// comment) and a loop point (0xFA) at a chosen frame. The items are copied
// unchanged, except that a loop point replaces any the stream already has and
// that an empty-frame run (0xFE n) holding the loop frame is split around it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kyrformats {

enum HeaderString : int { TITLE = 0, AUTHOR = 1, COMMENT = 2 };

struct TagRequest {
    // A string left unset keeps the stream's own (empty without a header).
    std::array<std::optional<std::string>, 3> strings;
    std::optional<std::int64_t> loopFrame;
    bool removeLoopPoints = false;  // drop the stream's loop points even when no new one is placed
};

struct TagResult {
    std::string error;  // empty on success
    std::vector<std::uint8_t> stream;
    std::array<std::string, 3> strings;  // as written
    std::int64_t frameCount = 0;         // frames of the stream, by the frame rules
    std::vector<std::int64_t> removedLoopPoints;  // frames of loop points the new one replaced
    bool splitEmptyRun = false;

    bool ok() const { return error.empty(); }
};

TagResult tagStream(std::span<const std::uint8_t> file, const TagRequest& request);

}  // namespace kyrformats
