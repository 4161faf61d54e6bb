// Replaying channel code: the literal ops of a channel code in the order a
// player meets them, every reference and repeat block resolved. The one walk
// behind the compiler's replay check (expandChannelCode), the player's
// ChannelReplay and kyrdump's marks on the targets.
//
//   frame op, slide, wait   one literal op each
//   loop mark               a literal op
//   end mark                the last literal op: it ends the channel code
//   reference               the single op at its target, then the op behind it
//   repeat block            count ops from its target, each by these rules (a
//                           reference among them resolved from its own
//                           position), then the op behind the block
//
// The walk first scans the op grid from position 0 to the first end mark
// (scanCode). A target must lie on that grid, before its op; a reference must
// not point at a back-pointing op, and a repeat block must neither replay 0
// ops nor stand inside a replayed run. Nesting is so at most two levels (a
// repeat block, then a reference inside its run), every step stays inside the
// code and every walk ends. Anything else is malformed: the walk stops at the
// op at fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "kyr/bytes.hpp"
#include "kyr/channel_code.hpp"

namespace kyr {

enum class ExpandError {
    none,
    targetOutOfRange,  // a back-pointer reaching before the code, to itself or beyond
    truncatedOp,       // an op running past the end of the code before any end mark
    nestingTooDeep,    // a reference to a back-pointer, or a repeat block inside a run
    noEndMark,         // the code ends without an end mark
    outputTooLarge,    // the expansion would exceed the given limit
    targetInsideOp,    // a back-pointer reaching into the middle of an op
    emptyRepeat,       // a repeat block of 0 ops
};

std::string_view expandErrorMessage(ExpandError error);

// Whether the target of the back-pointing op `op` passes the walk's checks:
// on the grid of `scan`, before the op, and for a reference not itself a
// back-pointing op. `op` must be a complete op on the grid.
ExpandError checkTarget(std::span<const std::uint8_t> code, const CodeScan& scan, const Op& op);

// Where and why a walk stopped.
struct WalkFault {
    ExpandError error = ExpandError::none;
    // The op at fault; for a fault of the scan (truncatedOp, noEndMark) only
    // its position is set: where the scan stopped.
    Op op;
    std::size_t origin = 0;  // the top-level op whose replay met the fault
    Op target;               // nestingTooDeep of a reference: the op it reaches
};

class ChannelWalk {
public:
    // `code` holds the channel code from its first byte on; it may run on
    // into further data behind the end mark.
    explicit ChannelWalk(std::span<const std::uint8_t> code);

    // The next literal op, or false after the end mark or at a fault.
    bool next(Op& op);

    bool ended() const { return ended_; }
    const std::optional<WalkFault>& fault() const { return fault_; }
    // The top-level op whose replay gave the last op.
    std::size_t origin() const { return origin_; }

private:
    struct Level {
        std::size_t pos = 0;
        int opsLeft = 0;  // unused at the top level
    };
    static constexpr int MAX_DEPTH = 2;  // repeat block, then a reference inside its run

    bool fail(ExpandError error, const Op& op, const Op& target = {});

    std::span<const std::uint8_t> code_;
    CodeScan scan_;
    Level stack_[MAX_DEPTH + 1];
    int depth_ = 0;
    std::size_t origin_ = 0;
    bool ended_ = false;
    std::optional<WalkFault> fault_;
};

struct Expansion {
    Bytes ops;  // the flat ops up to and including the end mark
    ExpandError error = ExpandError::none;
    std::size_t errorPos = 0;  // position in the code of the top-level op where expansion failed

    bool ok() const { return error == ExpandError::none; }
};

inline constexpr std::size_t DEFAULT_EXPANSION_LIMIT = std::size_t{1} << 28;

// Every reference and repeat block replaced by the ops it replays, as a
// player meets them: the compiler's check that compression keeps the music.
// Never reads outside `code`; stops with an error as soon as the output would
// pass `maxBytes`.
Expansion expandChannelCode(std::span<const std::uint8_t> code, std::size_t maxBytes = DEFAULT_EXPANSION_LIMIT);

}  // namespace kyr
