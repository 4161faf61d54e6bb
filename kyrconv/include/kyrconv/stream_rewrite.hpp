// The two rewriting passes over the converter's own KYR streams.
//
//   sortChips:       per frame 0xFF, chip 0 pairs, 0xFD, chip 1 pairs (order kept)
//   keepLastWrites:  per frame 0xFF, chip 0 key events and changed registers,
//                    then 0xFD and chip 1's when it has any; registers from
//                    0xFF down, each frequency pair as high then low byte
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kyr/ym_registers.hpp"

namespace kyrconv {

// Position just after the frame that begins at `pos` (after its 0xFF or
// 0xFB), or stream.size() when the stream ends first.
std::size_t findFrameEnd(std::span<const std::uint8_t> stream, std::size_t pos);

std::vector<std::uint8_t> sortChips(std::span<const std::uint8_t> pure);

// State of the last-writes pass: the current frame's last values and the
// values last sent, both NEVER_WRITTEN at first.
struct LastWritesState {
    kyr::RegisterImage frameImage = kyr::blankRegisterImage();
    kyr::RegisterImage writtenImage = kyr::blankRegisterImage();
};

// Output without the closing STREAM_END, which the driver appends.
std::vector<std::uint8_t> keepLastWrites(std::span<const std::uint8_t> sorted);

}  // namespace kyrconv
