/*
 * Rewrites a stream's header strings and loop point. tagStream reads the existing header with
 * kyr::findStreamHeader and keeps each of its strings unless the request replaces it. It then
 * always writes a fresh magic-plus-strings header and copies the items while counting frames, so
 * it can drop old loop points and insert a LOOP_POINT at the requested frame. closeFrame
 * re-encodes frame ends when an empty-frame run has to be split. Failures come back in
 * TagResult.error, and tagErrorMessage turns them into text.
 */
#include "kyrformats/stream_tag.hpp"

#include <algorithm>

#include "kyr/stream_format.hpp"

namespace kyrformats {

namespace {

// Closes a frame and adds `empty` empty frames (0..257) in the fewest bytes.
void closeFrame(std::vector<std::uint8_t>& out, std::int64_t empty) {
    // The run byte stores empty minus EMPTY_FRAMES_EXTRA, matching how tagStream reads runs back.
    // Below that offset no run can express the count, so plain FRAME_END bytes are used instead.
    if (empty >= kyr::EMPTY_FRAMES_EXTRA) {
        out.push_back(kyr::EMPTY_FRAMES);
        out.push_back(static_cast<std::uint8_t>(empty - kyr::EMPTY_FRAMES_EXTRA));
        return;
    }
    // The loop writes empty + 1 bytes: one closes the current frame and each further byte is one
    // empty frame. For example, empty = 0 writes a single FRAME_END.
    for (std::int64_t i = 0; i <= empty; ++i) out.push_back(kyr::FRAME_END);
}

}  // namespace

std::string tagErrorMessage(TagError error, const TagErrorDetail& detail) {
    switch (error) {
        case TagError::none: return "no error";
        case TagError::unterminatedHeader:
            return "the stream starts with \"KYRD\" but its three header strings run to the end of the file";
        case TagError::zeroInString: return "a header string cannot hold a zero byte";
        case TagError::negativeLoopFrame: return "the loop frame cannot be negative";
        case TagError::noSuchFrame:
            return "the stream has frames 0 to " + std::to_string(detail.lastFrame) + "; no frame " +
                   std::to_string(detail.loopFrame);
    }
    // Reached only for a value outside the named enumerators.
    return "unknown error";
}

TagResult tagStream(std::span<const std::uint8_t> file, const TagRequest& request) {
    TagResult result;
    const kyr::StreamHeader header = kyr::findStreamHeader(file);
    if (header.status == kyr::HeaderStatus::unterminated) {
        result.error = TagError::unterminatedHeader;
        return result;
    }
    // Each old string runs to its zero byte, and pos then skips that zero so the next string
    // starts after it.
    if (header.hasHeader) {
        std::size_t pos = kyr::STREAM_MAGIC.size();
        for (auto& text : result.strings) {
            const auto end = std::find(file.begin() + static_cast<std::ptrdiff_t>(pos), file.end(), 0);
            text.assign(file.begin() + static_cast<std::ptrdiff_t>(pos), end);
            pos = static_cast<std::size_t>(end - file.begin()) + 1;
        }
    }
    for (std::size_t i = 0; i < result.strings.size(); ++i) {
        // An unset entry keeps the file's string. A given string may not contain a zero byte,
        // because that byte would end the string early in the rewritten header.
        if (!request.strings[i]) continue;
        if (request.strings[i]->find('\0') != std::string::npos) {
            result.error = TagError::zeroInString;
            return result;
        }
        result.strings[i] = *request.strings[i];
    }
    // Frames count from 0, so a negative frame could never match and is refused before any output
    // is built.
    if (request.loopFrame && *request.loopFrame < 0) {
        result.error = TagError::negativeLoopFrame;
        return result;
    }

    auto& out = result.stream;
    // The header is written even when the input had none.
    out.assign(kyr::STREAM_MAGIC.begin(), kyr::STREAM_MAGIC.end());
    for (const auto& text : result.strings) {
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }

    const auto items = file.subspan(header.itemsOffset);
    const bool placing = request.loopFrame.has_value();
    // The value -1 is only a placeholder; every use of target is guarded by placing.
    const std::int64_t target = request.loopFrame.value_or(-1);
    bool placed = false;
    std::int64_t frame = 0;  // the frame the next item belongs to
    std::size_t pos = 0;
    while (pos < items.size()) {
        const std::uint8_t code = items[pos];
        // frame moves on only after a frame end, so the first item seen with frame == target is
        // that frame's first item, and the loop point goes before it.
        if (placing && !placed && frame == target) {
            out.push_back(kyr::LOOP_POINT);
            placed = true;
        }
        // Old loop points are dropped whenever a new one is placed, so an old point in the target
        // frame is removed too. Each dropped point's frame is recorded.
        if (code == kyr::LOOP_POINT && (placing || request.removeLoopPoints)) {
            result.removedLoopPoints.push_back(frame);
            ++pos;
            continue;
        }
        // A run whose count byte is cut off falls through and is copied as it is.
        if (code == kyr::EMPTY_FRAMES && pos + 1 < items.size()) {
            const std::int64_t empty = items[pos + 1] + kyr::EMPTY_FRAMES_EXTRA;
            // target == frame was already handled above, so the split only happens for frames
            // inside the run. Trace for frame 5, target 7: closeFrame(1) closes frames 5 and 6,
            // LOOP_POINT goes in frame 7, and closeFrame(empty - 2) closes frame 7 and the rest.
            // That gives empty + 1 frame ends in total, the same as the original run.
            if (placing && !placed && target > frame && target <= frame + empty) {
                // The loop frame is one of the run's empty frames: close this
                // frame with the empty frames before it, then give it its own.
                closeFrame(out, target - frame - 1);
                out.push_back(kyr::LOOP_POINT);
                closeFrame(out, frame + empty - target);
                placed = true;
                result.splitEmptyRun = true;
            } else {
                out.insert(out.end(), items.begin() + static_cast<std::ptrdiff_t>(pos),
                           items.begin() + static_cast<std::ptrdiff_t>(pos) + 2);
            }
            // A run closes the current frame and adds empty more frames.
            frame += 1 + empty;
            pos += 2;
            continue;
        }
        // A register write, or any other one-byte item; an item cut off by
        // the end of the file is copied as it is.
        const std::size_t end = kyr::nextItem(items, pos);
        out.insert(out.end(), items.begin() + static_cast<std::ptrdiff_t>(pos),
                   items.begin() + static_cast<std::ptrdiff_t>(end));
        // Only FRAME_END advances the frame; the other items stay in the current frame.
        if (code == kyr::FRAME_END) ++frame;
        pos = end;
    }
    // The end of the file closes the last frame, which may hold no items.
    if (placing && !placed && frame == target) {
        out.push_back(kyr::LOOP_POINT);
        placed = true;
    }
    // The last, still open frame counts too, so a stream with no items has one frame.
    result.frameCount = frame + 1;
    if (placing && !placed) {
        result.error = TagError::noSuchFrame;
        result.errorDetail = {.lastFrame = frame, .loopFrame = target};
        // The partial stream is dropped; errorDetail gives the valid range for the message.
        result.stream.clear();
        return result;
    }
    return result;
}

}  // namespace kyrformats
