/*
 * Checks channel code against the rules a player walking it needs, returning the first rule broken
 * with its position and a message, or nothing. The op grid must end with its end mark exactly at
 * the code's last byte. Then every back-pointing op is checked for reach, for a target the
 * expander accepts, for a long enough target and, for repeat blocks, for a replayed run that stays
 * before the block.
 */
#include "kyrpak/code_rules.hpp"

#include "kyr/channel_code.hpp"
#include "kyr/channel_walk.hpp"

namespace kyrpak {

namespace {

std::optional<RuleBreak> breaks(std::size_t position, std::string what) {
    return RuleBreak{position, std::move(what)};
}

// The rules of one back-pointing op beyond its target's place on the grid.
std::optional<RuleBreak> backPointerBreak(std::span<const std::uint8_t> code, const kyr::CodeScan& scan,
                                          const kyr::Op& op) {
    // An op at 100 aiming at 40 has distance 60; a target at or after the op gives less than 1.
    const std::int64_t distance = static_cast<std::int64_t>(op.position) - op.target;
    if (distance < 1 || distance > kyr::backPointerReach(op.kind)) return breaks(op.position, "target out of reach");
    switch (kyr::checkTarget(code, scan, op)) {
        case kyr::ExpandError::none: break;
        case kyr::ExpandError::targetInsideOp: return breaks(op.position, "target inside an op");
        case kyr::ExpandError::nestingTooDeep: return breaks(op.position, "reference to a back-pointing op");
        default: return breaks(op.position, "target out of reach");
    }
    const auto target = static_cast<std::size_t>(op.target);
    if (op.kind != kyr::OpKind::repeatBlock) {
        // Other back-pointers must name an op of at least MIN_REFERENCED_LENGTH bytes.
        if (kyr::opLength(code[target]) < kyr::MIN_REFERENCED_LENGTH) {
            return breaks(op.position, "reference to an op shorter than 3 bytes");
        }
        return std::nullopt;
    }
    if (op.count < kyr::MIN_REPEAT_COUNT) return breaks(op.position, "repeat block of 0 ops");
    std::size_t run = target;
    for (int i = 0; i < op.count; ++i) {
        if (run >= op.position) return breaks(op.position, "repeat block replays ops at or behind itself");
        const kyr::Op replayed = kyr::decodeOp(code, run);
        if (replayed.kind == kyr::OpKind::repeatBlock) return breaks(op.position, "repeat block inside a repeated run");
        if (replayed.kind == kyr::OpKind::endMark) return breaks(op.position, "repeat block replays the end mark");
        run += static_cast<std::size_t>(replayed.length);
    }
    // The run may end exactly at the block: target 10 with ops of 3 and 4 bytes and a count of 2
    // ends at 17, which is allowed for a block at 17 and not for one at 15.
    if (run > op.position) return breaks(op.position, "repeat block replays ops at or behind itself");
    return std::nullopt;
}

}  // namespace

std::optional<RuleBreak> findRuleBreak(std::span<const std::uint8_t> code) {
    // The op grid a player walks; it must end with the code's one end mark.
    const kyr::CodeScan scan = kyr::scanCode(code);
    if (!scan.hasEndMark) {
        return breaks(scan.size, scan.size < code.size() ? "op cut short by the end of the code"
                                                         : "the code does not end with its end mark");
    }
    if (scan.size != code.size()) return breaks(scan.size - 1, "end mark before the end of the code");

    for (std::size_t pos = 0; pos < code.size();) {
        const kyr::Op op = kyr::decodeOp(code, pos);
        if (op.isBackPointer()) {
            if (auto broken = backPointerBreak(code, scan, op)) return broken;
        }
        pos += static_cast<std::size_t>(op.length);
    }
    return std::nullopt;
}

}  // namespace kyrpak
