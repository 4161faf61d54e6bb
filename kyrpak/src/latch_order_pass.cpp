/*
 * Rewrites a channel's code so that, inside each frame op, this channel's write to the mode-pair
 * high register comes before its write to the low register. Ops are decoded one at a time.
 * Everything except complete frame ops carrying register pairs is copied unchanged, while those
 * frame ops are rebuilt from their pair list. When a frame op writes the low register but not the
 * high one, the high value last seen in an earlier frame op is inserted ahead of the low write,
 * provided the op still fits with one more pair.
 */
#include <optional>
#include <utility>
#include <vector>

#include "kyr/channel_code.hpp"
#include "kyr/ym_registers.hpp"
#include "kyrpak/passes.hpp"

namespace kyrpak {

namespace {

// Base register numbers; the channel's chan within its chip is added to each.
constexpr int MODE_PAIR_LOW_BASE = 0xA8;
constexpr int MODE_PAIR_HIGH_BASE = 0xAC;

}  // namespace

Bytes latchOrderPass(std::span<const std::uint8_t> code, int channelIndex) {
    const int chan = kyr::chanOfChannel(channelIndex);
    const auto low = static_cast<std::uint8_t>(MODE_PAIR_LOW_BASE + chan);
    const auto high = static_cast<std::uint8_t>(MODE_PAIR_HIGH_BASE + chan);
    std::optional<std::uint8_t> lastHigh;
    Bytes out;
    out.reserve(code.size());
    std::size_t pos = 0;
    while (pos < code.size()) {
        const kyr::Op op = kyr::decodeOp(code, pos);
        // An incomplete op has no trustworthy length, so the rest of the code is copied as it
        // stands.
        const std::size_t end = op.complete ? pos + static_cast<std::size_t>(op.length) : code.size();
        if (op.kind != kyr::OpKind::frame || !op.complete || op.pairs == 0) {
            out.insert(out.end(), code.begin() + static_cast<std::ptrdiff_t>(pos), code.begin() + static_cast<std::ptrdiff_t>(end));
            pos = end;
            continue;
        }
        // Pairs follow the op byte, and the two frequency bytes when the op carries them.
        const std::size_t pairsStart = pos + 1 + (op.frequency ? 2 : 0);
        std::vector<std::pair<std::uint8_t, std::uint8_t>> pairs;
        for (int i = 0; i < op.pairs; ++i) pairs.emplace_back(code[pairsStart + 2 * i], code[pairsStart + 2 * i + 1]);
        std::optional<std::size_t> lowAt, highAt;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            // If a register appears more than once, the last occurrence is the one kept.
            if (pairs[i].first == low) lowAt = i;
            if (pairs[i].first == high) highAt = i;
        }
        // Example: pairs [low, x, high] with lowAt 0 and highAt 2 become [high, low, x].
        if (lowAt && highAt && *highAt > *lowAt) {
            const auto pair = pairs[*highAt];
            pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(*highAt));
            pairs.insert(pairs.begin() + static_cast<std::ptrdiff_t>(*lowAt), pair);
        } else if (lowAt && !highAt && lastHigh &&
                   kyr::frameOpFits(op.keyOff, op.keyOn, op.pairs + 1, op.frequency)) {
            // Inserting at the low write's index moves the low write one place back, behind the
            // high one.
            pairs.insert(pairs.begin() + static_cast<std::ptrdiff_t>(*lowAt), {high, *lastHigh});
        }
        for (const auto& [reg, value] : pairs) {
            // Taken from the rewritten pairs, so an inserted value is carried forward too.
            if (reg == high) lastHigh = value;
        }
        // The op byte is encoded again because the pair count may have grown by one.
        out.push_back(static_cast<std::uint8_t>(
            kyr::frameOpByte(op.keyOff, op.keyOn, static_cast<int>(pairs.size()), op.frequency)));
        if (op.frequency) {
            out.push_back(code[pos + 1]);
            out.push_back(code[pos + 2]);
        }
        for (const auto& [reg, value] : pairs) {
            out.push_back(reg);
            out.push_back(value);
        }
        pos = end;
    }
    return out;
}

}  // namespace kyrpak
