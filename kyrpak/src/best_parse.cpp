// Cost-based parse of one channel's ops into literal ops, references and
// repeat blocks (the contract is in best_parse.hpp).
//
// One round is a shortest path over op positions 0..n.  Positions are taken
// in order; when position i is reached its cheapest path is final, and that
// path decides what the edges leaving i may use: a reference needs an earlier
// op that the path wrote literally, a repeat block an earlier run of ops that
// the path wrote as single ops (literals or references), none inside a block.
// Each edge is checked against the path to its own start, and the final path
// is made of such prefixes, so the code it spells is valid as a whole.
//
// The path to i is a chain of stretches of single ops separated by repeat
// blocks.  Every position keeps where its stretch begins and a skew-binary
// jump pointer along that chain, so finding how op j was written on the path
// to i takes O(log n) steps.  An op that a block covers is followed into the
// run the block replays, where the same bytes stand as a single op.
//
// A shortest path cannot see that a block covering part of an earlier run
// makes that run unusable for every later block.  So the search runs a few
// rounds: after each, the blocks that spoiled a longer repeat get a penalty
// on the ops they cover, and the next round weighs bytes plus penalties.  The
// smallest code of all rounds is kept.
#include "kyrpak/best_parse.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "kyr/channel_code.hpp"
#include "kyrpak/code_rules.hpp"
#include "kyr/channel_walk.hpp"

namespace kyrpak {

// The channel-code format: op set, lengths, reaches and replay.
using namespace kyr;

namespace {

using Index = std::uint32_t;
constexpr Index NONE = std::numeric_limits<Index>::max();

constexpr Index MAX_BLOCK_OPS = kyr::MAX_REPEAT_COUNT;
constexpr Index MIN_BLOCK_OPS = 2;  // one op is cheaper as a reference
constexpr Index MIN_REFERENCED_LENGTH = kyr::MIN_REFERENCED_LENGTH;

// The objective of a round counts bytes in 1/SCALE and adds penalties.
constexpr std::uint64_t SCALE = 64;
constexpr std::uint64_t PENALTY_STEP_SIXTEENTHS = 2;  // of a spoiled repeat's saving, per round
constexpr std::uint64_t MIN_SPOILED_GAIN = 2;         // bytes a repeat must save to count as spoiled
constexpr std::uint32_t MAX_PENALTY = 1U << 24;

// The ops of plain channel code: where each begins, and an id per distinct
// op (equal ids, equal bytes).
struct OpList {
    std::vector<Index> start;   // n + 1 entries; the last is the code size
    std::vector<Index> symbol;  // n entries
    Index count() const { return static_cast<Index>(symbol.size()); }
    Index length(Index i) const { return start[i + 1] - start[i]; }
};

std::uint64_t hashBytes(const std::uint8_t* bytes, std::size_t length) {
    std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a
    for (std::size_t k = 0; k < length; ++k) h = (h ^ bytes[k]) * 0x100000001b3ULL;
    return h ^ (h >> 29);
}

// A power of two of at least twice `n`: open addressing stays short.
std::size_t tableSizeFor(Index n) {
    std::size_t size = 16;
    while (size < 2 * static_cast<std::size_t>(n)) size *= 2;
    return size;
}

// Splits `code` into ops when it is plain code: literal ops only (no first
// byte of a back-pointing op), whole, with the end mark last and nowhere
// else, and at most `maxOps` of them.
std::optional<OpList> listOps(std::span<const std::uint8_t> code, std::int64_t maxOps) {
    const std::size_t size = code.size();
    if (size == 0 || size >= NONE / 2 || code.back() != OP_END_MARK) return std::nullopt;
    OpList ops;
    for (std::size_t pos = 0; pos < size;) {
        const std::uint8_t b = code[pos];
        if (b == OP_LONG_REFERENCE || b == OP_REPEAT_BLOCK || b == OP_SHORT_REFERENCE) return std::nullopt;
        if (b == OP_END_MARK && pos + 1 != size) return std::nullopt;
        const auto length = static_cast<std::size_t>(opLength(b));
        if (pos + length > size || static_cast<std::int64_t>(ops.start.size()) >= maxOps) return std::nullopt;
        ops.start.push_back(static_cast<Index>(pos));
        pos += length;
    }
    // The last op is the end mark itself, not an op whose last operand is 0x7F.
    if (ops.start.back() != size - 1) return std::nullopt;
    ops.start.push_back(static_cast<Index>(size));

    // Interning by open addressing; the table holds the first op of each id.
    const Index n = static_cast<Index>(ops.start.size() - 1);
    const std::size_t mask = tableSizeFor(n) - 1;
    std::vector<Index> firstOp(mask + 1, NONE);
    Index ids = 0;
    ops.symbol.resize(n);
    for (Index i = 0; i < n; ++i) {
        const std::uint8_t* bytes = code.data() + ops.start[i];
        const Index length = ops.length(i);
        for (std::size_t slot = hashBytes(bytes, length) & mask;; slot = (slot + 1) & mask) {
            const Index other = firstOp[slot];
            if (other == NONE) {
                firstOp[slot] = i;
                ops.symbol[i] = ids++;
                break;
            }
            if (ops.length(other) == length && std::memcmp(code.data() + ops.start[other], bytes, length) == 0) {
                ops.symbol[i] = ops.symbol[other];
                break;
            }
        }
    }
    return ops;
}

// Number of equal leading ids of the runs at `a` and `b`, at most `limit`.
Index commonRun(const Index* a, const Index* b, Index limit) {
    constexpr Index CHUNK = 8;
    Index k = 0;
    while (k + CHUNK <= limit && std::memcmp(a + k, b + k, CHUNK * sizeof(Index)) == 0) k += CHUNK;
    while (k < limit && a[k] == b[k]) ++k;
    return k;
}

// Where earlier copies of an op or a run of ops stand.  Each op links to the
// nearest earlier equal op, and, per gram length, to the nearest earlier op
// where the same gram of ops begins (by a 64-bit rolling hash of the ids;
// runs are compared op by op anyway).  Short grams find the near runs, long
// grams the far copies of long runs, which a short gram's chain would reach
// only after many near ones.
class Candidates {
public:
    static constexpr std::array<Index, 3> GRAM = {2, 8, 32};

    Candidates(const OpList& ops, const std::array<int, 3>& runsPerGram) : runsPerGram_(runsPerGram) {
        const Index n = ops.count();
        const Index* symbol = ops.symbol.data();
        prevSame_.assign(n, NONE);
        {
            std::vector<Index> lastOfId(n, NONE);  // ids are below n
            for (Index i = 0; i < n; ++i) {
                prevSame_[i] = lastOfId[symbol[i]];
                lastOfId[symbol[i]] = i;
            }
        }
        constexpr std::uint64_t P = 0x9E3779B97F4A7C15ULL;
        const std::size_t mask = tableSizeFor(n) - 1;
        std::vector<std::uint64_t> keys(mask + 1);
        std::vector<Index> last(mask + 1);
        for (std::size_t level = 0; level < GRAM.size(); ++level) {
            const Index g = GRAM[level];
            auto& prev = prevRun_[level];
            prev.assign(n, NONE);
            if (n < g) continue;
            std::fill(last.begin(), last.end(), NONE);
            std::uint64_t dropFactor = 1;  // P^(g-1)
            for (Index k = 1; k < g; ++k) dropFactor *= P;
            std::uint64_t key = 0;
            for (Index k = 0; k < g; ++k) key = key * P + symbol[k] + 1;
            for (Index i = 0;; ++i) {
                std::size_t slot = (key ^ key >> 29) & mask;
                while (last[slot] != NONE && keys[slot] != key) slot = (slot + 1) & mask;
                prev[i] = last[slot];
                keys[slot] = key;
                last[slot] = i;
                if (i + g >= n) break;
                key = (key - (symbol[i] + std::uint64_t{1}) * dropFactor) * P + symbol[i + g] + 1;
            }
        }
    }

    Index previousEqualOp(Index i) const { return prevSame_[i]; }

    // What to do after one candidate run.
    enum class Then { nextRun, nextGram, stop };

    // Calls `visit(j)` for earlier starts j of runs that may repeat the ops
    // from i: those of the longest gram first, nearest first within a gram.
    template <class Visit>
    void forEachRun(Index i, Visit&& visit) const {
        for (std::size_t level = GRAM.size(); level-- > 0;) {
            const auto& prev = prevRun_[level];
            int left = runsPerGram_[level];
            for (Index j = prev[i]; j != NONE && left > 0; j = prev[j], --left) {
                const Then then = visit(j);
                if (then == Then::stop) return;
                if (then == Then::nextGram) break;
            }
        }
    }

private:
    std::array<int, 3> runsPerGram_;
    std::vector<Index> prevSame_;
    std::array<std::vector<Index>, 3> prevRun_;
};

enum class Edge : std::uint8_t { literal, reference, block };

struct Step {
    Index from;
    Index to;
    Edge edge;
    Index arg;  // reference: its target op; block: the first op of the run it replays
};

class PathSearch {
public:
    PathSearch(const OpList& ops, const Candidates& candidates, const BestParseLimits& limits,
               const std::vector<std::uint32_t>& penalty)
        : ops_(ops), candidates_(candidates), limits_(limits), penalty_(penalty), n_(ops.count()),
          objective_(n_ + 1, std::numeric_limits<std::uint64_t>::max()), cost_(n_ + 1, 0), from_(n_ + 1, NONE),
          arg_(n_ + 1, NONE), edge_(n_ + 1, Edge::literal), stretch_(n_ + 1) {}

    // Fills the cheapest paths; returns the bytes of the one to the end.
    Index run() {
        objective_[0] = 0;
        for (Index i = 0; i < n_; ++i) {
            settle(i);
            relax(i, i + 1, ops_.length(i), 0, Edge::literal, NONE);
            referenceEdge(i);
            blockEdges(i);
        }
        return cost_[n_];
    }

    // The edges of the cheapest path to the end, first to last.
    std::vector<Step> path() const {
        std::vector<Step> steps;
        for (Index at = n_; at > 0; at = from_[at]) steps.push_back({from_[at], at, edge_[at], arg_[at]});
        std::reverse(steps.begin(), steps.end());
        return steps;
    }

    // Bytes of code before op `node` on the cheapest path through it.
    Index cost(Index node) const { return cost_[node]; }

private:
    struct Copy {
        Index start;  // an op with the bytes sought, written as a single op on the path
        Index ops;    // single ops from there on
    };

    // The stretch of single ops that ends at a position, on the path to it.
    struct Stretch {
        Index tail = 0;       // its first position
        Index parent = NONE;  // where the block before it begins, or NONE
        Index jump = NONE;    // a farther stretch end on the same path
        Index depth = 0;      // blocks on the path before it
    };

    // A walk back along the path to one position.  Asked for ops in
    // descending order it resumes where the last answer left it.
    class PathCursor {
    public:
        PathCursor(const PathSearch& search, Index end) : search_(search), x_(end), end_(end) {}

        // Where op j's bytes stand as a single op on the path: op j itself,
        // or, when a block of the path covers op j, the op of the run that
        // the block replays there.
        Copy locate(Index j) {
            if (j > sought_) {
                x_ = end_;
                after_ = NONE;
            }
            seek(j);
            if (x_ > j) return {j, x_ - j};
            // The block from x replays a run the path to x wrote as single ops.
            const Index source = search_.arg_[search_.stretch_[after_].tail] + (j - x_);
            seek(source);
            return {source, x_ - source};
        }

    private:
        // Moves back to the end of the stretch that holds op j, or to the
        // start of the block that covers it.
        void seek(Index j) {
            sought_ = j;
            const auto& stretch = search_.stretch_;
            for (;;) {
                const Stretch& at = stretch[x_];
                if (at.tail <= j) return;
                // Tails fall along the chain: a jump to a stretch still after j skips only such stretches.
                if (at.jump != x_ && stretch[at.jump].tail > j) {
                    x_ = at.jump;
                } else {
                    after_ = x_;
                    x_ = at.parent;
                }
            }
        }

        const PathSearch& search_;
        Index x_;
        Index end_;
        Index after_ = NONE;   // the stretch end whose block begins at x
        Index sought_ = NONE;  // the op of the last seek
    };

    void relax(Index from, Index to, Index bytes, std::uint64_t penalty, Edge edge, Index arg) {
        const std::uint64_t objective = objective_[from] + bytes * SCALE + penalty;
        const Index cost = cost_[from] + bytes;
        if (objective < objective_[to] || (objective == objective_[to] && cost < cost_[to])) {
            objective_[to] = objective;
            cost_[to] = cost;
            from_[to] = from;
            edge_[to] = edge;
            arg_[to] = arg;
        }
    }

    // Position i is final: record its stretch and jump pointer (the jump of
    // a skew-binary list: O(log n) steps reach any ancestor).
    void settle(Index i) {
        Stretch& at = stretch_[i];
        at.tail = i == 0 ? 0 : edge_[i] == Edge::block ? i : stretch_[from_[i]].tail;
        at.parent = at.tail == 0 ? NONE : from_[at.tail];
        if (at.parent == NONE) {
            at.depth = 0;
            at.jump = i;
            return;
        }
        const Stretch& parent = stretch_[at.parent];
        const Stretch& up = stretch_[parent.jump];
        at.depth = parent.depth + 1;
        at.jump = parent.depth - up.depth == up.depth - stretch_[up.jump].depth ? up.jump : at.parent;
    }

    // The bytes from op j to op i, exact when op j starts an op on the path
    // to i; otherwise an estimate from the cheapest path to j (which may even
    // cost more than the one to i).
    Index bytesBack(Index i, Index j) const { return cost_[i] - std::min(cost_[i], cost_[j]); }

    // A reference to a literal copy of op i on the path: any within reach
    // does for a long reference, so a nearer one is sought only while it
    // could make the reference short.
    void referenceEdge(Index i) {
        const Index length = ops_.length(i);
        if (length < MIN_REFERENCED_LENGTH) return;
        Index target = NONE;
        int left = limits_.referenceLocates;
        PathCursor cursor(*this, i);
        for (Index j = candidates_.previousEqualOp(i); j != NONE && left > 0; j = candidates_.previousEqualOp(j), --left) {
            if (target != NONE && (j <= target || bytesBack(i, j) > SHORT_REFERENCE_REACH)) break;
            // A single op is the literal itself or a reference to the literal it replays.
            const Index copy = cursor.locate(j).start;
            const Index literal = edge_[copy + 1] == Edge::literal ? copy : arg_[copy + 1];
            if (target == NONE || literal > target) target = literal;
            if (cost_[i] - cost_[target] <= SHORT_REFERENCE_REACH) break;
        }
        if (target == NONE) return;
        const Index distance = cost_[i] - cost_[target];
        if (distance <= SHORT_REFERENCE_REACH) {
            relax(i, i + 1, SHORT_REFERENCE_LENGTH, 0, Edge::reference, target);
        } else if (length > LONG_REFERENCE_LENGTH && distance <= LONG_REFERENCE_REACH) {
            relax(i, i + 1, LONG_REFERENCE_LENGTH, 0, Edge::reference, target);
        }
    }

    // Blocks of every count up to the longest run the path left usable.
    void blockEdges(Index i) {
        // The end mark is never replayed through a block.
        const Index last = n_ - 1;
        if (i + MIN_BLOCK_OPS > last) return;
        const Index longest = std::min(MAX_BLOCK_OPS, last - i);
        const Index* symbol = ops_.symbol.data();
        Index bestOps = MIN_BLOCK_OPS - 1;
        std::uint64_t coverPenalty = penalty_[i];  // of ops i .. i + bestOps - 1
        int budget = limits_.compareBudget;
        int locates = limits_.runLocates;
        PathCursor cursor(*this, i);
        candidates_.forEachRun(i, [&](Index j) {
            using Then = Candidates::Then;
            if (j + MIN_BLOCK_OPS > i) return Then::nextRun;  // the run must end before the block
            // Past a block's reach: so is the rest of this chain.
            if (bytesBack(i, j) > REPEAT_BLOCK_REACH) return Then::nextGram;
            if (symbol[j + bestOps] != symbol[i + bestOps]) return Then::nextRun;
            Index k = commonRun(symbol + j, symbol + i, std::min(longest, i - j));
            budget -= static_cast<int>(k) + 1;
            if (k > bestOps && locates-- > 0) {
                const Copy copy = cursor.locate(j);
                if (copy.start != j) {
                    k = commonRun(symbol + copy.start, symbol + i, std::min(longest, i - copy.start));
                    budget -= static_cast<int>(k) + 1;
                }
                k = std::min(k, copy.ops);
                if (k > bestOps && cost_[i] - cost_[copy.start] <= REPEAT_BLOCK_REACH) {
                    for (Index count = bestOps + 1; count <= k; ++count) {
                        coverPenalty += penalty_[i + count - 1];
                        relax(i, i + count, REPEAT_BLOCK_LENGTH, coverPenalty, Edge::block, copy.start);
                    }
                    bestOps = k;
                }
            }
            return bestOps < longest && budget > 0 && locates > 0 ? Then::nextRun : Then::stop;
        });
    }

    const OpList& ops_;
    const Candidates& candidates_;
    const BestParseLimits& limits_;
    const std::vector<std::uint32_t>& penalty_;
    Index n_;
    std::vector<std::uint64_t> objective_;  // bytes times SCALE plus the penalties of covered ops
    std::vector<Index> cost_;               // bytes
    std::vector<Index> from_;
    std::vector<Index> arg_;
    std::vector<Edge> edge_;
    std::vector<Stretch> stretch_;
};

// After a round: where a run of ops repeats an earlier run that one block
// could replay, but the round covered part of that earlier run with blocks,
// the ops of those blocks get a share of what the one block would have saved.
// Runs are taken left to right, each as long as it goes.
void addSpoilerPenalties(const OpList& ops, const Candidates& candidates, const std::vector<Step>& path,
                         const PathSearch& search, const BestParseLimits& limits, std::vector<std::uint32_t>& penalty) {
    const Index n = ops.count();
    const Index last = n - 1;
    std::vector<std::uint64_t> opCost(n, 0);   // each op's share of its item's bytes, times SCALE
    std::vector<std::uint8_t> covered(n, 0);
    std::vector<Index> coveredBefore(n + 1, 0);  // ops covered by blocks before each position
    for (const Step& step : path) {
        const std::uint64_t bytes = search.cost(step.to) - search.cost(step.from);
        for (Index p = step.from; p < step.to; ++p) {
            opCost[p] = bytes * SCALE / (step.to - step.from);
            covered[p] = step.edge == Edge::block;
            coveredBefore[p + 1] = coveredBefore[p] + covered[p];
        }
    }
    const Index* symbol = ops.symbol.data();
    for (Index i = 0; i + MIN_BLOCK_OPS <= last;) {
        const Index longest = std::min(MAX_BLOCK_OPS, last - i);
        Index runOps = 0;
        Index run = NONE;
        Index spoiled = 0;
        int budget = limits.compareBudget;
        candidates.forEachRun(i, [&](Index j) {
            using Then = Candidates::Then;
            if (j + MIN_BLOCK_OPS > i) return Then::nextRun;
            if (ops.start[i] - ops.start[j] > REPEAT_BLOCK_REACH) return Then::nextGram;
            const Index k = commonRun(symbol + j, symbol + i, std::min(longest, i - j));
            budget -= static_cast<int>(k) + 1;
            const Index covers = coveredBefore[j + k] - coveredBefore[j];
            if (k > runOps || (k == runOps && covers < spoiled)) {
                runOps = k;
                run = j;
                spoiled = covers;
            }
            return budget > 0 ? Then::nextRun : Then::stop;
        });
        std::uint64_t spent = 0;
        for (Index t = 0; t < runOps; ++t) spent += opCost[i + t];
        if (runOps < MIN_BLOCK_OPS || spoiled == 0 || spent <= (REPEAT_BLOCK_LENGTH + MIN_SPOILED_GAIN) * SCALE) {
            ++i;
            continue;
        }
        const std::uint64_t share = (spent - REPEAT_BLOCK_LENGTH * SCALE) * PENALTY_STEP_SIXTEENTHS / 16 / spoiled;
        for (Index t = 0; t < runOps; ++t) {
            std::uint32_t& p = penalty[run + t];
            if (covered[run + t]) p = static_cast<std::uint32_t>(std::min<std::uint64_t>(p + share, MAX_PENALTY));
        }
        i += runOps;
    }
}

ParsedCode encode(std::span<const std::uint8_t> slid, const OpList& ops, const std::vector<Step>& path,
                  const PathSearch& search) {
    ParsedCode out;
    out.code.reserve(search.cost(ops.count()));
    for (const Step& step : path) {
        switch (step.edge) {
            case Edge::literal: {
                const auto first = slid.begin() + ops.start[step.from];
                out.code.insert(out.code.end(), first, first + ops.length(step.from));
                break;
            }
            case Edge::reference: {
                const auto distance = static_cast<int>(search.cost(step.from) - search.cost(step.arg));
                const auto length = static_cast<std::int32_t>(ops.length(step.from));
                if (distance <= SHORT_REFERENCE_REACH) {
                    kyr::appendShortReference(out.code, distance);
                    out.referenceEconomy += length - SHORT_REFERENCE_LENGTH;
                } else {
                    kyr::appendLongReference(out.code, distance);
                    out.referenceEconomy += length - LONG_REFERENCE_LENGTH;
                }
                break;
            }
            case Edge::block: {
                const auto distance = static_cast<int>(search.cost(step.from) - search.cost(step.arg));
                kyr::appendRepeatBlock(out.code, static_cast<std::uint8_t>(step.to - step.from), distance);
                out.blockEconomy +=
                    static_cast<std::int32_t>(ops.start[step.to] - ops.start[step.from]) - REPEAT_BLOCK_LENGTH;
                break;
            }
        }
    }
    return out;
}

bool expandsTo(std::span<const std::uint8_t> code, std::span<const std::uint8_t> ops) {
    const Expansion expansion = expandChannelCode(code, ops.size());
    return expansion.ok() && std::ranges::equal(expansion.ops, ops);
}

}  // namespace

std::optional<ParsedCode> parseChannelCode(std::span<const std::uint8_t> slid, const BestParseLimits& given) {
    const std::optional<OpList> ops = listOps(slid, given.maxOps);
    if (!ops) return std::nullopt;
    const Index n = ops->count();
    BestParseLimits limits = given;
    if (n > limits.largeChannelOps) {
        limits.runLocates = std::min(limits.runLocates, limits.largeRunLocates);
        limits.referenceLocates = std::min(limits.referenceLocates, limits.largeReferenceLocates);
    }
    const Candidates candidates(*ops, limits.runsPerGram);
    const std::int64_t affordable = std::max<std::int64_t>(1, limits.roundWork / n);
    const int rounds = static_cast<int>(std::min<std::int64_t>(std::max(1, limits.maxRounds), affordable));

    std::vector<std::uint32_t> penalty(n, 0);
    std::optional<ParsedCode> best;
    int sinceBest = 0;
    int round = 0;
    while (round < rounds && sinceBest < std::max(1, limits.patience)) {
        PathSearch search(*ops, candidates, limits, penalty);
        const Index size = search.run();
        const std::vector<Step> path = search.path();
        ++round;
        ++sinceBest;
        if (!best || size < best->code.size()) {
            best = encode(slid, *ops, path, search);
            sinceBest = 0;
        }
        if (round < rounds) addSpoilerPenalties(*ops, candidates, path, search, limits, penalty);
    }
    best->rounds = round;
    return best;
}

BestChannelCode bestChannelCode(std::span<const std::uint8_t> slid, Statistics& stats, Console& console,
                                const BestParseLimits& limits) {
    std::optional<ParsedCode> parsed = parseChannelCode(slid, limits);
    // Passes 3 and 4 give the code to beat, and the answer for input that is
    // not plain code, with their reports as they print them (none on plain code).
    StringConsole quiet;
    Console& passConsole = parsed ? static_cast<Console&>(quiet) : console;
    Statistics passStats;
    BestChannelCode result;
    result.code = backReferencePass(repeatBlockPass(slid, passStats, passConsole), passStats, passConsole);
    result.blockEconomy = passStats.pass3Economy;
    result.referenceEconomy = passStats.pass4Economy;
    result.fromDefaultPasses = true;
    // The parse's code is checked as a player would meet it before it is used.
    if (parsed && parsed->code.size() < result.code.size() && !findRuleBreak(parsed->code) &&
        expandsTo(parsed->code, slid)) {
        result.code = std::move(parsed->code);
        result.blockEconomy = parsed->blockEconomy;
        result.referenceEconomy = parsed->referenceEconomy;
        result.fromDefaultPasses = false;
    }
    stats.pass3Economy += result.blockEconomy;
    stats.pass4Economy += result.referenceEconomy;
    return result;
}

}  // namespace kyrpak
