// A KYR stream read whole, frame by frame, by the rules the compiler reads
// it with: every frame starts on chip 0, 0xFE n closes the frame and adds
// n + 2 empty frames, the end of the file closes the last frame, 0xFB has no
// effect, invalid code bytes are skipped one by one, and a register write or
// empty-frame run cut off by the end of the file is dropped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kyr/stream_format.hpp"

namespace kyrplayer {

// A frame that holds items of its own; the empty frames of an empty-frame
// run that closed it follow it without entries of their own.
struct StreamFrame {
    std::int64_t number = 0;   // frame number, 0 for the first frame
    std::size_t offset = 0;    // file offset of its first byte
    std::size_t firstWrite = 0;
    std::size_t writeCount = 0;
    bool loopPoint = false;
    std::int32_t emptyAfter = 0;  // n + 2 for a closing 0xFE n, else 0
};

struct InvalidCode {
    std::int64_t frame = 0;
    std::size_t offset = 0;
    std::uint8_t code = 0;
};

struct KyrStream {
    kyr::StreamHeader header;
    // The header strings without their terminators; fewer than three when
    // the header runs to the end of the file.
    std::vector<std::string> headerStrings;
    std::vector<StreamFrame> frames;
    std::vector<kyr::ChipWrite> writes;
    std::vector<InvalidCode> invalidCodes;
    std::vector<std::int64_t> loopPoints;  // frame numbers, ascending, one per frame
    std::int64_t frameCount = 0;           // empty frames of runs included
    bool cutInsideItem = false;            // the file ends behind a register number or 0xFE

    std::span<const kyr::ChipWrite> frameWrites(const StreamFrame& frame) const {
        return std::span<const kyr::ChipWrite>(writes).subspan(frame.firstWrite, frame.writeCount);
    }
};

KyrStream readStream(std::span<const std::uint8_t> file);

}  // namespace kyrplayer
