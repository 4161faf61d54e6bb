// Decoding single ops of a channel code, for the replay and the listing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kyrplayer {

enum class OpKind { frame, loopMark, endMark, longReference, slide, repeatBlock, wait, shortReference };

struct Op {
    OpKind kind = OpKind::frame;
    std::size_t position = 0;  // of its first byte, counted from the start of the channel code
    int length = 1;            // opLength of its first byte
    bool complete = true;      // false when the code ends inside the op
    // Frame op: key field, frequency flag and number of register pairs.
    bool keyOff = false;
    bool keyOn = false;
    bool frequency = false;
    int pairs = 0;
    int step = 0;              // slide byte: low-byte step, -16..-1 or +1..+15
    int waitFrames = 0;        // wait: frames it stands for
    int count = 0;             // repeat block: ops it replays
    std::uint16_t offsetField = 0;
    std::int64_t target = 0;   // back-pointing ops: resolved target position (may lie before 0)

    bool isBackPointer() const {
        return kind == OpKind::shortReference || kind == OpKind::longReference || kind == OpKind::repeatBlock;
    }
};

// Decodes the op at `pos` (which must lie inside `code`); reads nothing outside `code`.
Op decodeOp(std::span<const std::uint8_t> code, std::size_t pos);

std::string_view opName(OpKind kind);

// A register a frame op may carry in a pair for channel `chan` (0..2): one of
// the channel's registers, but neither half of its frequency pair nor the key register.
bool isPairRegister(std::uint8_t reg, int chan);

// The op grid of a channel code as a player walks it from position 0 to the
// first end mark.
struct CodeScan {
    std::vector<bool> opStart;  // one entry per byte up to the end of the walk
    bool hasEndMark = false;
    std::size_t size = 0;       // bytes up to and including the end mark, or walked before the code ran out
};

CodeScan scanCode(std::span<const std::uint8_t> code);

}  // namespace kyrplayer
