#include "kyrpak/code_rules.hpp"

#include <vector>

#include "kyr/channel_code.hpp"

namespace kyrpak {

// The channel-code format: op set, lengths, reaches and replay.
using namespace kyr;

namespace {

bool isBackPointer(std::uint8_t b) {
    return b == OP_SHORT_REFERENCE || b == OP_LONG_REFERENCE || b == OP_REPEAT_BLOCK;
}

std::optional<RuleBreak> breaks(std::size_t position, std::string what) {
    return RuleBreak{position, std::move(what)};
}

}  // namespace

std::optional<RuleBreak> findRuleBreak(std::span<const std::uint8_t> code) {
    // The op walk: where ops start.
    std::vector<bool> opStart(code.size(), false);
    std::size_t pos = 0;
    while (pos < code.size()) {
        const std::uint8_t b = code[pos];
        const auto length = static_cast<std::size_t>(opLength(b));
        if (pos + length > code.size()) return breaks(pos, "op cut short by the end of the code");
        if (b == OP_END_MARK && pos + 1 != code.size()) return breaks(pos, "end mark before the end of the code");
        opStart[pos] = true;
        pos += length;
    }
    if (code.empty() || code.back() != OP_END_MARK || !opStart[code.size() - 1]) {
        return breaks(code.size(), "the code does not end with its end mark");
    }

    for (pos = 0; pos < code.size(); pos += static_cast<std::size_t>(opLength(code[pos]))) {
        const std::uint8_t b = code[pos];
        if (!isBackPointer(b)) continue;
        const int length = opLength(b);
        const std::uint16_t field = b == OP_SHORT_REFERENCE ? static_cast<std::uint16_t>(0xFF00 | code[pos + 1])
                                    : b == OP_LONG_REFERENCE ? static_cast<std::uint16_t>(code[pos + 1] << 8 | code[pos + 2])
                                                             : static_cast<std::uint16_t>(code[pos + 2] << 8 | code[pos + 3]);
        const long long target = resolveTarget(static_cast<long long>(pos), length, field);
        const long long distance = static_cast<long long>(pos) - target;
        const int reach = b == OP_SHORT_REFERENCE  ? SHORT_REFERENCE_REACH
                          : b == OP_LONG_REFERENCE ? LONG_REFERENCE_REACH
                                                   : REPEAT_BLOCK_REACH;
        if (distance < 1 || distance > reach) return breaks(pos, "target out of reach");
        const auto at = static_cast<std::size_t>(target);
        if (!opStart[at]) return breaks(pos, "target inside an op");
        if (b != OP_REPEAT_BLOCK) {
            if (isBackPointer(code[at])) return breaks(pos, "reference to a back-pointing op");
            if (opLength(code[at]) < 3) return breaks(pos, "reference to an op shorter than 3 bytes");
            continue;
        }
        const int count = code[pos + 1];
        if (count == 0) return breaks(pos, "repeat block of 0 ops");
        std::size_t run = at;
        for (int i = 0; i < count; ++i) {
            if (run >= pos) return breaks(pos, "repeat block replays ops at or behind itself");
            if (code[run] == OP_REPEAT_BLOCK) return breaks(pos, "repeat block inside a repeated run");
            if (code[run] == OP_END_MARK) return breaks(pos, "repeat block replays the end mark");
            run += static_cast<std::size_t>(opLength(code[run]));
        }
        if (run > pos) return breaks(pos, "repeat block replays ops at or behind itself");
    }
    return std::nullopt;
}

}  // namespace kyrpak
