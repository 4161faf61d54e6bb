/*
 * Builds random channel code from a SplitMix seed, so one seed always gives the same bytes.
 * Generator keeps a list of ops and a running byte count. run() emits 00 7E, adds scenes until the
 * count reaches the target, then joins the ops and appends 7F. Each scene either adds new ops,
 * drawn mostly from a pool chosen in the constructor, or copies, alters or repeats ops already in
 * the list, so later code repeats earlier runs. The free helpers build one frame op of a chosen
 * length and filler made of distinct frame ops.
 */
#include "code_generator.hpp"

#include <algorithm>

#include "kyr/channel_code.hpp"

namespace kyrtest {

// One splitmix64 step: the state advances by a fixed odd increment and the result goes through two
// xor-shift-multiply rounds, so it depends only on the seed and the number of calls.
std::uint64_t SplitMix::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

namespace {

using Op = std::vector<std::uint8_t>;

class Generator {
public:
    explicit Generator(std::uint64_t seed) : rng_(seed) {
        // The pool holds 4 to 27 ops, about 45 in 100 of them one-byte ops; anyOp draws from it
        // most of the time so that ops recur.
        const std::uint32_t poolSize = 4 + rng_.below(24);
        for (std::uint32_t i = 0; i < poolSize; ++i) pool_.push_back(rng_.percent(45) ? oneByteOp() : frameOp());
    }

    std::vector<std::uint8_t> run(std::size_t targetBytes) {
        // 00 7E go in as two ops of their own; earlierRun and the size - 2 bounds skip exactly
        // these.
        emit({kyr::OP_EMPTY_FRAME});
        emit({kyr::OP_LOOP_MARK});
        while (bytes_ < targetBytes) scene();
        std::vector<std::uint8_t> code;
        code.reserve(bytes_ + 1);
        for (const Op& op : ops_) code.insert(code.end(), op.begin(), op.end());
        code.push_back(kyr::OP_END_MARK);
        return code;
    }

private:
    void scene() {
        const std::uint32_t pick = rng_.below(100);
        // The first eight ops are always fresh, so copying scenes find runs to copy. After that
        // the shares in 100 are: 30 fresh, 20 repeat, 7 long repeat, 10 near repeat, 10 one-byte
        // run, 10 periodic and 13 twice-continued.
        if (pick < 30 || ops_.size() < 8) {
            fresh(1 + rng_.below(12));
        } else if (pick < 50) {
            repeat(1 + rng_.below(rng_.percent(50) ? 20 : 60));
        } else if (pick < 57) {
            longRepeat();
        } else if (pick < 67) {
            nearRepeat();
        } else if (pick < 77) {
            oneByteRun();
        } else if (pick < 87) {
            periodic();
        } else {
            twoContinuations();
        }
    }

    // A frame op with the key field, frequency and register pairs chosen at
    // random; most carry few pairs, as real channels do.
    Op frameOp() {
        for (;;) {
            const std::uint32_t key = rng_.below(3);
            const std::uint32_t frequency = rng_.below(2);
            const std::uint32_t sizeClass = rng_.below(100);
            const std::uint32_t pairs = sizeClass < 55   ? 0
                                        : sizeClass < 85 ? 1 + rng_.below(3)
                                        : sizeClass < 96 ? 4 + rng_.below(6)
                                                         : rng_.below(32);
            // The op byte 64K + 2N + F, with K at most 2, tops out at 0xBF. Draws that hit the
            // loop mark, end mark or long-reference byte are drawn again; for example, K 1, N 31,
            // F 0 gives 0x7E.
            const auto b = static_cast<std::uint8_t>(64 * key + 2 * pairs + frequency);
            if (b == kyr::OP_LOOP_MARK || b == kyr::OP_END_MARK || b == kyr::OP_LONG_REFERENCE) continue;
            Op op{b};
            // Operand bytes from a few values, so that near-identical ops are common.
            const std::uint32_t spread = rng_.percent(50) ? 4 : 256;
            while (op.size() < static_cast<std::size_t>(kyr::opLength(b))) {
                op.push_back(static_cast<std::uint8_t>(0xA0 + rng_.below(spread) * 0x35));
            }
            return op;
        }
    }

    Op oneByteOp() {
        switch (rng_.below(3)) {
            case 0: return {kyr::OP_EMPTY_FRAME};
            case 1: {
                // Non-negative steps move up by one, so offset 0 from OP_SLIDE_BASE never appears:
                // that leaves 16 steps down and 15 up.
                const int step = static_cast<int>(rng_.below(31)) - 16;  // -16..+14, 0 skipped below
                return {static_cast<std::uint8_t>(kyr::OP_SLIDE_BASE + (step >= 0 ? step + 1 : step))};
            }
            default: return {static_cast<std::uint8_t>(kyr::OP_WAIT_MAX + rng_.below(31))};
        }
    }

    Op anyOp() {
        if (rng_.percent(70)) return pool_[rng_.below(static_cast<std::uint32_t>(pool_.size()))];
        return rng_.percent(40) ? oneByteOp() : frameOp();
    }

    void emit(Op op) {
        bytes_ += op.size();
        ops_.push_back(std::move(op));
    }

    void fresh(std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) emit(anyOp());
    }

    // Index of the first op of an earlier run of `count` ops (0 when too few ops).
    std::size_t earlierRun(std::size_t count) {
        const std::size_t first = 2;  // behind 00 7E
        if (ops_.size() <= first + count) return first;
        // The start lies in [2, size - count), so the whole earlier run already exists; with too
        // few ops it falls back to 2.
        return first + rng_.below(static_cast<std::uint32_t>(ops_.size() - first - count));
    }

    void copyOps(std::size_t from, std::size_t count) {
        // The op is copied before emit because emit's push_back may reallocate ops_, which would
        // leave the reference dangling; the bound on from + i keeps reads inside the list.
        for (std::size_t i = 0; i < count && from + i < ops_.size(); ++i) emit(Op(ops_[from + i]));
    }

    void repeat(std::size_t count) {
        count = std::min(count, ops_.size() - 2);
        copyOps(earlierRun(count), count);
    }

    // An exact repeat of more than 255 bytes, when the code is long enough.
    void longRepeat() {
        // The loop gathers ops until their bytes pass a limit, redrawn on each step from 256..655,
        // or until the list ends; the copy is then a single exact repeat of that many bytes.
        const std::size_t from = earlierRun(1);
        std::size_t count = 0;
        std::size_t length = 0;
        while (from + count < ops_.size() && length < 256 + rng_.below(400)) length += ops_[from + count++].size();
        copyOps(from, count);
    }

    void nearRepeat() {
        const std::size_t count = std::min<std::size_t>(5 + rng_.below(40), ops_.size() - 2);
        const std::size_t from = earlierRun(count);
        // This is an index inside the copy about to be appended, so only the new ops are altered
        // and the source run stays as it was.
        const std::size_t changed = ops_.size() + rng_.below(static_cast<std::uint32_t>(count));
        copyOps(from, count);
        if (changed >= ops_.size()) return;
        Op& op = ops_[changed];
        if (op.size() > 1) {
            // XOR with 1..255 always changes the chosen operand byte, and the op byte at index 0
            // is kept, so the op's length does not change.
            op[1 + rng_.below(static_cast<std::uint32_t>(op.size() - 1))] ^= static_cast<std::uint8_t>(1 + rng_.below(255));
        } else {
            op = oneByteOp();
        }
    }

    void oneByteRun() {
        const Op op = rng_.percent(80) ? oneByteOp() : anyOp();
        const std::uint32_t count = 2 + rng_.below(rng_.percent(30) ? 300 : 60);
        for (std::uint32_t i = 0; i < count; ++i) emit(Op(op));
    }

    // A pattern of a few ops repeated many times; the repeats overlap the
    // runs they point to.
    void periodic() {
        std::vector<Op> pattern;
        const std::uint32_t period = 1 + rng_.below(6);
        for (std::uint32_t i = 0; i < period; ++i) pattern.push_back(anyOp());
        const std::uint32_t total = 8 + rng_.below(120);
        for (std::uint32_t i = 0; i < total; ++i) emit(Op(pattern[i % period]));
    }

    // The same run twice with different ops behind it, then (maybe later) a
    // third time: two earlier runs then match equally far.
    void twoContinuations() {
        std::vector<Op> run;
        const std::uint32_t count = 3 + rng_.below(25);
        for (std::uint32_t i = 0; i < count; ++i) run.push_back(anyOp());
        for (int copy = 0; copy < 3; ++copy) {
            for (const Op& op : run) emit(Op(op));
            emit(oneByteOp());
            if (rng_.percent(40)) fresh(1 + rng_.below(4));
        }
    }

    SplitMix rng_;
    std::vector<Op> pool_;
    std::vector<Op> ops_;
    std::size_t bytes_ = 0;
};

}  // namespace

std::vector<std::uint8_t> generateChannelCode(std::uint64_t seed, std::size_t targetBytes) {
    return Generator(seed).run(targetBytes);
}

std::vector<std::uint8_t> frameOpOfLength(int length, std::uint64_t seed) {
    SplitMix rng(seed);
    // With key 0 and F 0, the op byte length - 1 means N = (length - 1) / 2 pairs, so opLength
    // gives back length; 63 becomes 0x3E with 31 pairs.
    std::vector<std::uint8_t> op{static_cast<std::uint8_t>(length - 1)};  // N = (length - 1) / 2, F = 0
    while (op.size() < static_cast<std::size_t>(length)) op.push_back(static_cast<std::uint8_t>(rng.next()));
    return op;
}

std::vector<std::uint8_t> distinctFiller(std::size_t length, std::uint64_t seed) {
    constexpr std::size_t LONGEST = 63;
    std::vector<std::uint8_t> filler;
    while (filler.size() < length) {
        // Frame ops have odd lengths: an even rest is split.
        std::size_t size = std::min(length - filler.size(), LONGEST);
        // A rest of 64 gives 63 then 1; a rest of 10 gives 7 then 3; a rest of 2 gives 1 then 1.
        // Each op takes the next seed, so the ops differ.
        if (size % 2 == 0) size = size >= 4 ? size - 3 : 1;
        const auto op = frameOpOfLength(static_cast<int>(size), seed++);
        filler.insert(filler.end(), op.begin(), op.end());
    }
    return filler;
}

}  // namespace kyrtest
