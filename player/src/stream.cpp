/*
 * Splits a KYR stream into frames and collects every frame's register writes into one shared list,
 * which each frame indexes by first position and count. Frame numbers include the empty frames of
 * runs: each frame's number is the previous number plus one plus that frame's emptyAfter. Loop
 * points are stored by frame number.
 */
#include "kyrplayer/stream.hpp"

#include <algorithm>

namespace kyrplayer {

namespace {

std::vector<std::string> splitHeaderStrings(std::span<const std::uint8_t> file, const kyr::StreamHeader& header) {
    std::vector<std::string> strings;
    if (!header.hasHeader) return strings;
    // The strings lie right after the magic and span headerBytes; a last string with no terminator
    // is kept as read.
    const auto area = file.subspan(kyr::STREAM_MAGIC.size(), header.headerBytes);
    auto begin = area.begin();
    while (begin != area.end() && strings.size() < static_cast<std::size_t>(kyr::HEADER_STRING_COUNT)) {
        const auto end = std::find(begin, area.end(), 0);
        strings.emplace_back(begin, end);
        begin = end == area.end() ? end : end + 1;
    }
    return strings;
}

}  // namespace

KyrStream readStream(std::span<const std::uint8_t> file) {
    KyrStream s;
    s.header = kyr::findStreamHeader(file);
    s.headerStrings = splitHeaderStrings(file, s.header);

    std::size_t pos = s.header.itemsOffset;
    std::int64_t number = 0;
    for (;;) {
        StreamFrame frame;
        frame.number = number;
        frame.offset = pos;
        frame.firstWrite = s.writes.size();
        int chip = 0;
        bool lastFrame = false;
        for (;;) {
            // The end of the file closes the frame, so a stream that ends right after a frame end
            // still gets one more, empty frame.
            if (pos >= file.size()) {
                lastFrame = true;
                break;
            }
            const std::size_t at = pos;
            const std::uint8_t code = file[at];
            pos = kyr::nextItem(file, at);
            // nextItem stepped less than the item needs, so the item is cut by the end of the
            // file. It is dropped, and a cut empty-frame run adds no frames.
            if (pos - at < kyr::itemLength(code)) {
                s.cutInsideItem = true;
                lastFrame = true;
                break;
            }
            if (code == kyr::FRAME_END) break;
            if (code == kyr::EMPTY_FRAMES) {
                // Example: 0xFE 3 gives emptyAfter 5, so the next frame is numbered six higher.
                frame.emptyAfter = file[at + 1] + kyr::EMPTY_FRAMES_EXTRA;
                break;
            }
            if (code == kyr::CHIP0_SELECT || code == kyr::CHIP1_SELECT) {
                chip = code == kyr::CHIP1_SELECT ? 1 : 0;
            } else if (code == kyr::LOOP_POINT) {
                frame.loopPoint = true;
            } else if (code == kyr::STREAM_END) {
                // no effect: the stream runs on to the end of the file
            } else if (kyr::isInvalidCode(code)) {
                s.invalidCodes.push_back({number, at, code});
            } else {
                // The value byte follows the register number, and the write records the chip
                // selected at that point in the frame.
                s.writes.push_back({static_cast<std::uint8_t>(chip), code, file[at + 1]});
            }
        }
        frame.writeCount = s.writes.size() - frame.firstWrite;
        if (frame.loopPoint) s.loopPoints.push_back(number);
        number += 1 + frame.emptyAfter;
        s.frames.push_back(frame);
        if (lastFrame) break;
    }
    s.frameCount = number;
    return s;
}

}  // namespace kyrplayer
