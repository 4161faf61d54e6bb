/*
 * Expands a channel's code into the ops it plays by following its back-pointers. ChannelWalk scans
 * the code once; next then yields one played op per call from a stack of levels, where level 0
 * walks the code itself and each reference or repeat block pushes a level replaying ops from its
 * earlier target. The first fault ends the walk; expandChannelCode copies each yielded op's bytes.
 */
#include "kyr/channel_walk.hpp"

namespace kyr {

std::string_view expandErrorMessage(ExpandError error) {
    switch (error) {
        case ExpandError::none: return "no error";
        case ExpandError::targetOutOfRange: return "back-pointer target out of range";
        case ExpandError::truncatedOp: return "op cut short by the end of the code";
        case ExpandError::nestingTooDeep: return "back-pointers nested too deep";
        case ExpandError::noEndMark: return "no end mark";
        case ExpandError::outputTooLarge: return "expansion too large";
        case ExpandError::targetInsideOp: return "back-pointer target inside an op";
        case ExpandError::emptyRepeat: return "repeat block of 0 ops";
    }
    return "unknown error";
}

ExpandError checkTarget(std::span<const std::uint8_t> code, const CodeScan& scan, const Op& op) {
    // The range test comes first: opStart covers only the scanned bytes, which extend past
    // op.position.
    if (op.target < 0 || op.target >= static_cast<std::int64_t>(op.position)) return ExpandError::targetOutOfRange;
    const auto target = static_cast<std::size_t>(op.target);
    if (!scan.opStart[target]) return ExpandError::targetInsideOp;
    if (op.kind != OpKind::repeatBlock && decodeOp(code, target).isBackPointer()) return ExpandError::nestingTooDeep;
    return ExpandError::none;
}

ChannelWalk::ChannelWalk(std::span<const std::uint8_t> code) : code_(code), scan_(scanCode(code)) {
    if (!scan_.hasEndMark) {
        Op stop;
        stop.position = scan_.size;
        origin_ = scan_.size;
        // Code without an end mark fails before any op is yielded: truncatedOp when the scan
        // stopped at a cut-off op, noEndMark when it ran out of whole ops.
        fail(scan_.size < code.size() ? ExpandError::truncatedOp : ExpandError::noEndMark, stop);
    }
}

bool ChannelWalk::fail(ExpandError error, const Op& op, const Op& target) {
    // Only the first fault is kept; returning false lets next end with return fail(...).
    if (!fault_) fault_ = WalkFault{error, op, origin_, target};
    return false;
}

bool ChannelWalk::next(Op& out) {
    if (fault_ || ended_) return false;
    for (;;) {
        while (depth_ > 0 && stack_[depth_].opsLeft == 0) --depth_;
        Level& level = stack_[depth_];
        // The scan guarantees whole ops on the grid up to the end mark, and
        // every target was checked to be an op start before it.
        const Op op = decodeOp(code_, level.pos);
        // origin_ stays at the top-level op, so a fault or oversize inside a replayed run is
        // reported at the back-pointer that started it.
        if (depth_ == 0) origin_ = op.position;
        // The level moves past the op before it is acted on, so its walk resumes behind a
        // back-pointer once that replay is done.
        level.pos += static_cast<std::size_t>(op.length);
        if (depth_ > 0) --level.opsLeft;
        switch (op.kind) {
            case OpKind::shortReference:
            case OpKind::longReference:
            case OpKind::repeatBlock: {
                const bool block = op.kind == OpKind::repeatBlock;
                // Repeat blocks run only from level 0; a replayed run that reaches one, its own
                // included, fails here.
                if (block && depth_ > 0) return fail(ExpandError::nestingTooDeep, op);
                if (block && op.count == 0) return fail(ExpandError::emptyRepeat, op);
                const ExpandError error = checkTarget(code_, scan_, op);
                if (error == ExpandError::nestingTooDeep) {
                    return fail(error, op, decodeOp(code_, static_cast<std::size_t>(op.target)));
                }
                if (error != ExpandError::none) return fail(error, op);
                // A reference at depth 2 would need a back-pointer as a target; kept as a guard.
                if (depth_ == MAX_DEPTH) return fail(ExpandError::nestingTooDeep, op);
                // A reference replays one op; a repeat block replays count ops from its target,
                // counted down on the new level.
                stack_[++depth_] = Level{static_cast<std::size_t>(op.target), block ? op.count : 1};
                continue;
            }
            case OpKind::endMark:
                // Targets lie before their op and the grid stops at the first
                // end mark, so a replayed run never reaches it; kept as a guard.
                if (depth_ > 0) return fail(ExpandError::nestingTooDeep, op);
                ended_ = true;
                out = op;
                return true;
            case OpKind::frame:
            case OpKind::loopMark:
            case OpKind::slide:
            case OpKind::wait:
                out = op;
                return true;
        }
    }
}

Expansion expandChannelCode(std::span<const std::uint8_t> code, std::size_t maxBytes) {
    Expansion result;
    ChannelWalk walk(code);
    Op op;
    while (walk.next(op)) {
        // With 9 bytes copied, maxBytes 10 and a 2-byte op, 11 > 10 stops the expansion.
        if (result.ops.size() + static_cast<std::size_t>(op.length) > maxBytes) {
            result.error = ExpandError::outputTooLarge;
            result.errorPos = walk.origin();
            return result;
        }
        const auto first = code.begin() + static_cast<std::ptrdiff_t>(op.position);
        result.ops.insert(result.ops.end(), first, first + op.length);
    }
    if (walk.fault()) {
        result.error = walk.fault()->error;
        result.errorPos = walk.fault()->origin;
    }
    return result;
}

}  // namespace kyr
