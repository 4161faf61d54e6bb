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

enum class TagError {
    none,
    unterminatedHeader,  // "KYRD" whose three strings run to the end of the file
    zeroInString,        // a requested header string holds a zero byte
    negativeLoopFrame,
    noSuchFrame,         // the loop frame lies behind the stream's last frame
};

struct TagErrorDetail {
    std::int64_t lastFrame = 0;  // noSuchFrame: the stream's last frame
    std::int64_t loopFrame = 0;  // noSuchFrame: the frame asked for
};

// "the loop frame cannot be negative", ...
std::string tagErrorMessage(TagError error, const TagErrorDetail& detail = {});

struct TagResult {
    TagError error = TagError::none;
    TagErrorDetail errorDetail;
    std::vector<std::uint8_t> stream;
    std::array<std::string, 3> strings;  // as written
    std::int64_t frameCount = 0;         // frames of the stream, by the frame rules
    std::vector<std::int64_t> removedLoopPoints;  // frames of loop points the new one replaced
    bool splitEmptyRun = false;

    bool ok() const { return error == TagError::none; }
    std::string errorMessage() const { return tagErrorMessage(error, errorDetail); }
};

TagResult tagStream(std::span<const std::uint8_t> file, const TagRequest& request);

}  // namespace kyrformats
