// Cost-based parse of one channel's ops into literal ops, references and
// repeat blocks (see best_parse.hpp for the contract).
//
// One parse is a shortest path over op positions 0..n.  Positions are taken
// in order; when position i is reached its cheapest path is final, and that
// path decides what the edges leaving i may use: a reference needs an earlier
// op that the path wrote literally, a repeat block an earlier run of ops that
// the path wrote as single ops (literal or reference), none inside a block.
// Each edge is checked against the path to its own start, and the final path
// is made of such prefixes, so the code it spells is valid as a whole.
//
// The path to i is a chain of stretches of single ops separated by repeat
// blocks; every position keeps where its stretch began and a jump pointer
// along that chain (skew-binary jumps), so finding whether op j is a single
// op on the path to i takes O(log n) steps.
//
// A shortest path is greedy in one respect: a block that covers part of an
// earlier run makes that run unusable for every later block, and the path
// cannot see the later loss.  So the parse is repeated a few rounds: after
// each, the blocks that spoiled a longer repeat get a penalty on the ops they
// cover, and the next round weighs bytes plus penalties.  The smallest code of
// all rounds is kept.
#include "kyrpak/best_parse.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "kyrpak/channel_code.hpp"
#include "op_writer.hpp"

namespace kyrpak {

namespace {

using Index = std::uint32_t;
constexpr Index NONE = std::numeric_limits<Index>::max();

constexpr Index MAX_BLOCK_OPS = 255;  // the count byte of a repeat block
constexpr Index MIN_BLOCK_OPS = 2;    // a single op is cheaper as a reference
constexpr Index MIN_REFERENCED_LENGTH = 3;
constexpr std::uint64_t SCALE = 64;  // objective units per byte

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

std::size_t tableSizeFor(Index n) {
    std::size_t size = 16;
    while (size < 2 * static_cast<std::size_t>(n)) size *= 2;
    return size;
}

// Splits `code` into ops when it is plain code: literal ops only (no byte of
// a back-pointing op at an op start), whole, with the end mark last and
// nowhere else.  Returns false otherwise.
bool listOps(std::span<const std::uint8_t> code, OpList& ops) {
    const std::size_t size = code.size();
    if (size == 0 || size >= NONE / 2 || code.back() != OP_END_MARK) return false;
    for (std::size_t pos = 0; pos < size;) {
        const std::uint8_t b = code[pos];
        if (b == OP_LONG_REFERENCE || b == OP_REPEAT_BLOCK || b == OP_SHORT_REFERENCE) return false;
        if (b == OP_END_MARK && pos + 1 != size) return false;
        const auto length = static_cast<std::size_t>(opLength(b));
        if (pos + length > size) return false;
        ops.start.push_back(static_cast<Index>(pos));
        pos += length;
    }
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
    return true;
}

// Where earlier copies of an op or a run of ops stand.  `prevSame` links each
// op to the nearest earlier equal op.  For runs there is one chain per gram
// length: each op links to the nearest earlier op where the same gram of ops
// begins (by a 64-bit hash of the ids; candidates are compared op by op
// anyway).  Short grams find the near candidates, long grams the far copies
// of long runs, which short chains would reach only after many near ones.
class Candidates {
public:
    static constexpr std::array<Index, 3> GRAM = {2, 8, 32};

    Candidates(const OpList& ops, const std::array<int, 3>& perGram) : perGram_(perGram) {
        const Index n = ops.count();
        prevSame_.assign(n, NONE);
        Index ids = 0;
        for (const Index s : ops.symbol) ids = std::max(ids, s + 1);
        std::vector<Index> lastOfId(ids, NONE);
        for (Index i = 0; i < n; ++i) {
            prevSame_[i] = lastOfId[ops.symbol[i]];
            lastOfId[ops.symbol[i]] = i;
        }

        // Prefix hashes of the ids: gram [i, i + g) hashes to H[i + g] - H[i] * P^g.
        constexpr std::uint64_t P = 0x9E3779B97F4A7C15ULL;
        std::vector<std::uint64_t> prefix(n + 1, 0);
        for (Index i = 0; i < n; ++i) prefix[i + 1] = prefix[i] * P + ops.symbol[i] + 1;
        const std::size_t mask = tableSizeFor(n) - 1;
        std::vector<std::uint64_t> keys(mask + 1);
        std::vector<Index> last(mask + 1);
        for (std::size_t level = 0; level < GRAM.size(); ++level) {
            const Index g = GRAM[level];
            std::uint64_t power = 1;
            for (Index k = 0; k < g; ++k) power *= P;
            auto& prev = prev_[level];
            prev.assign(n, NONE);
            std::fill(last.begin(), last.end(), NONE);
            for (Index i = 0; i + g <= n; ++i) {
                const std::uint64_t key = prefix[i + g] - prefix[i] * power;
                std::size_t slot = (key ^ key >> 31) & mask;
                while (last[slot] != NONE && keys[slot] != key) slot = (slot + 1) & mask;
                prev[i] = last[slot];
                keys[slot] = key;
                last[slot] = i;
            }
        }
    }

    Index previousEqualOp(Index i) const { return prevSame_[i]; }

    // Calls `visit(j)` for earlier starts j of runs that may repeat the ops
    // from i: the far ones of long grams first, nearest first within a gram.
    // Stops when `visit` returns false.
    template <class Visit>
    void forEachRun(Index i, Visit&& visit) const {
        for (std::size_t level = GRAM.size(); level-- > 0;) {
            const auto& prev = prev_[level];
            int left = perGram_[level];
            for (Index j = i < prev.size() ? prev[i] : NONE; j != NONE && left > 0; j = prev[j], --left) {
                if (!visit(j)) return;
            }
        }
    }

private:
    std::array<int, 3> perGram_;
    std::vector<Index> prevSame_;
    std::array<std::vector<Index>, 3> prev_;
};

enum class Edge : std::uint8_t { literal, reference, block };

struct Step {
    Index from;
    Index to;
    Edge edge;
    Index arg;  // reference: target op; block: first op of the run it replays
};

class PathSearch {
public:
    PathSearch(const OpList& ops, const Candidates& candidates, const BestParseOptions& options,
               const std::vector<std::uint64_t>& penaltySum)
        : ops_(ops), candidates_(candidates), options_(options), penaltySum_(penaltySum), n_(ops.count()),
          objective_(n_ + 1, std::numeric_limits<std::uint64_t>::max()), cost_(n_ + 1, 0), from_(n_ + 1, NONE),
          arg_(n_ + 1, NONE), edge_(n_ + 1, Edge::literal), tail_(n_ + 1, 0), depth_(n_ + 1, 0),
          jump_(n_ + 1, NONE) {}

    // Fills the cheapest paths; returns the bytes of the one to the end.
    Index run() {
        objective_[0] = 0;
        for (Index i = 0; i < n_; ++i) {
            settle(i);
            relax(i, i + 1, ops_.length(i), Edge::literal, NONE);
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

    // Bytes of the code before op `node` on the cheapest path through it.
    Index cost(Index node) const { return cost_[node]; }

private:
    void relax(Index from, Index to, Index bytes, Edge edge, Index arg) {
        std::uint64_t objective = objective_[from] + bytes * SCALE;
        if (edge == Edge::block) objective += penaltySum_[to] - penaltySum_[from];
        const Index cost = cost_[from] + bytes;
        if (objective < objective_[to] || (objective == objective_[to] && cost < cost_[to])) {
            objective_[to] = objective;
            cost_[to] = cost;
            from_[to] = from;
            edge_[to] = edge;
            arg_[to] = arg;
        }
    }

    // Position i is final: record its stretch and jump pointer.
    void settle(Index i) {
        tail_[i] = i == 0 ? 0 : edge_[i] == Edge::block ? i : tail_[from_[i]];
        const Index parent = parentOf(i);
        if (parent == NONE) {
            depth_[i] = 0;
            jump_[i] = i;
            return;
        }
        depth_[i] = depth_[parent] + 1;
        const Index up = jump_[parent];
        jump_[i] = depth_[parent] - depth_[up] == depth_[up] - depth_[jump_[up]] ? jump_[up] : parent;
    }

    // The position where the block before x's stretch begins, or NONE.
    Index parentOf(Index x) const { return tail_[x] == 0 ? NONE : from_[tail_[x]]; }

    // How many ops from j on the path to i wrote as single ops (0 when op j
    // lies inside a repeat block of that path).
    Index singleOpsFrom(Index i, Index j) const {
        Index x = i;
        while (tail_[x] > j) {
            const Index up = jump_[x];
            x = up != x && tail_[up] > j ? up : parentOf(x);
        }
        return x > j ? x - j : 0;
    }

    // A reference to the nearest literal copy of op i on the path to i.
    void referenceEdge(Index i) {
        const Index length = ops_.length(i);
        if (length < MIN_REFERENCED_LENGTH) return;
        int left = options_.maxCandidates;
        for (Index j = candidates_.previousEqualOp(i); j != NONE && left > 0; j = candidates_.previousEqualOp(j), --left) {
            if (singleOpsFrom(i, j) == 0) continue;
            // A single op is the literal itself or a reference to the nearest literal before it.
            const Index target = edge_[j + 1] == Edge::literal ? j : arg_[j + 1];
            const Index distance = cost_[i] - cost_[target];
            if (distance <= SHORT_REFERENCE_REACH) {
                relax(i, i + 1, SHORT_REFERENCE_LENGTH, Edge::reference, target);
            } else if (length > LONG_REFERENCE_LENGTH && distance <= LONG_REFERENCE_REACH) {
                relax(i, i + 1, LONG_REFERENCE_LENGTH, Edge::reference, target);
            }
            return;
        }
    }

    // Blocks of every length up to the longest run the path left usable.
    void blockEdges(Index i) {
        // The end mark is never replayed through a block.
        const Index last = n_ - 1;
        if (i + MIN_BLOCK_OPS > last) return;
        const Index longest = std::min(MAX_BLOCK_OPS, last - i);
        const Index* symbol = ops_.symbol.data();
        Index bestOps = MIN_BLOCK_OPS - 1;
        int budget = options_.compareBudget;
        candidates_.forEachRun(i, [&](Index j) {
            if (j + MIN_BLOCK_OPS > i) return true;  // the run must end before the block
            if (symbol[j + bestOps] != symbol[i + bestOps]) return true;
            const Index cap = std::min({longest, i - j, singleOpsFrom(i, j)});
            if (cap <= bestOps) return true;
            if (cost_[i] - cost_[j] > REPEAT_BLOCK_REACH) return true;
            Index k = 0;
            while (k < cap && symbol[j + k] == symbol[i + k]) ++k;
            budget -= static_cast<int>(k);
            if (k > bestOps) {
                const Index first = std::max(bestOps + 1, static_cast<Index>(options_.minBlockOps));
                for (Index count = first; count <= k; ++count) relax(i, i + count, REPEAT_BLOCK_LENGTH, Edge::block, j);
                bestOps = k;
            }
            return bestOps < longest && budget > 0;
        });
    }

    const OpList& ops_;
    const Candidates& candidates_;
    const BestParseOptions& options_;
    const std::vector<std::uint64_t>& penaltySum_;
    Index n_;
    std::vector<std::uint64_t> objective_;  // bytes times SCALE plus the penalties of covered ops
    std::vector<Index> cost_;               // bytes
    std::vector<Index> from_;
    std::vector<Index> arg_;
    std::vector<Edge> edge_;
    std::vector<Index> tail_;   // first position of the stretch of single ops that ends here
    std::vector<Index> depth_;  // number of blocks on the path before the stretch
    std::vector<Index> jump_;
};

// After a parse: where a run of ops repeats an earlier run that one block
// could replay, but the parse covered part of that earlier run with blocks of
// its own, the covering blocks' ops get a penalty, a share of the bytes the
// one block would have saved.  The runs are taken left to right, each as
// long as it goes.
void addSpoilerPenalties(const OpList& ops, const Candidates& candidates, const std::vector<Step>& path,
                         const PathSearch& search, const BestParseOptions& options, std::vector<std::uint64_t>& penalty) {
    const Index n = ops.count();
    const Index last = n - 1;
    std::vector<std::uint64_t> opCost(n, 0);  // each op's share of its item's bytes
    std::vector<std::uint8_t> covered(n, 0);
    for (const Step& step : path) {
        const std::uint64_t bytes = search.cost(step.to) - search.cost(step.from);
        for (Index p = step.from; p < step.to; ++p) {
            opCost[p] = bytes * SCALE / (step.to - step.from);
            covered[p] = step.edge == Edge::block;
        }
    }
    const Index* symbol = ops.symbol.data();
    for (Index i = 0; i + MIN_BLOCK_OPS <= last;) {
        const Index longest = std::min(MAX_BLOCK_OPS, last - i);
        Index bestOps = 0;
        Index bestRun = NONE;
        Index bestSpoiled = 0;
        candidates.forEachRun(i, [&](Index j) {
            if (j + MIN_BLOCK_OPS > i) return true;
            if (ops.start[i] - ops.start[j] > REPEAT_BLOCK_REACH) return true;
            const Index cap = std::min(longest, i - j);
            Index k = 0;
            while (k < cap && symbol[j + k] == symbol[i + k]) ++k;
            Index spoiled = 0;
            for (Index t = 0; t < k; ++t) spoiled += covered[j + t];
            if (k > bestOps || (k == bestOps && spoiled < bestSpoiled)) {
                bestOps = k;
                bestRun = j;
                bestSpoiled = spoiled;
            }
            return true;
        });
        std::uint64_t spent = 0;
        for (Index t = 0; t < bestOps; ++t) spent += opCost[i + t];
        const std::uint64_t threshold = (REPEAT_BLOCK_LENGTH + options.minGain) * SCALE;
        if (bestOps < MIN_BLOCK_OPS || bestSpoiled == 0 || spent <= threshold) {
            ++i;
            continue;
        }
        const std::uint64_t share =
            (spent - REPEAT_BLOCK_LENGTH * SCALE) * static_cast<std::uint64_t>(options.penaltyStep) / 16 / bestSpoiled;
        for (Index t = 0; t < bestOps; ++t) {
            if (covered[bestRun + t]) penalty[bestRun + t] += share;
        }
        i += bestOps;
    }
}

struct Encoded {
    Bytes code;
    std::int32_t blockEconomy = 0;
    std::int32_t referenceEconomy = 0;
};

Encoded encode(std::span<const std::uint8_t> slid, const OpList& ops, const std::vector<Step>& path,
               const PathSearch& search) {
    Encoded out;
    out.code.reserve(search.cost(ops.count()));
    for (const Step& step : path) {
        const auto distance = static_cast<int>(search.cost(step.from) - search.cost(step.arg == NONE ? 0 : step.arg));
        switch (step.edge) {
            case Edge::literal: {
                const auto first = slid.begin() + ops.start[step.from];
                out.code.insert(out.code.end(), first, first + ops.length(step.from));
                break;
            }
            case Edge::reference: {
                const auto length = static_cast<std::int32_t>(ops.length(step.from));
                if (distance <= SHORT_REFERENCE_REACH) {
                    detail::appendShortReference(out.code, distance);
                    out.referenceEconomy += length - SHORT_REFERENCE_LENGTH;
                } else {
                    detail::appendLongReference(out.code, distance);
                    out.referenceEconomy += length - LONG_REFERENCE_LENGTH;
                }
                break;
            }
            case Edge::block:
                detail::appendRepeatBlock(out.code, static_cast<std::uint8_t>(step.to - step.from), distance);
                out.blockEconomy +=
                    static_cast<std::int32_t>(ops.start[step.to] - ops.start[step.from]) - REPEAT_BLOCK_LENGTH;
                break;
        }
    }
    return out;
}

}  // namespace

BestChannelCode bestChannelCode(std::span<const std::uint8_t> slid, Statistics& stats, Console& console,
                                const BestParseOptions& options) {
    BestChannelCode result;
    result.fromDefaultPasses = true;
    OpList ops;
    const bool plain = listOps(slid, ops);
    // Passes 3 and 4 give the code to beat, and the answer for input that is
    // not plain code, with their reports as they print them.  On plain code
    // they report nothing.
    StringConsole quiet;
    Console& passConsole = plain ? static_cast<Console&>(quiet) : console;
    Statistics passStats;
    result.code = backReferencePass(repeatBlockPass(slid, passStats, passConsole), passStats, passConsole);
    result.blockEconomy = passStats.pass3Economy;
    result.referenceEconomy = passStats.pass4Economy;

    if (plain) {
        const Candidates candidates(ops, options.runsPerGram);
        std::vector<std::uint64_t> penalty(ops.count(), 0);
        if (options.seed != 0) { std::uint64_t x = options.seed; for (auto& v : penalty) { x = x * 6364136223846793005ULL + 1442695040888963407ULL; v = (x >> 33) % (options.noise + 1); } }
        std::vector<std::uint64_t> penaltySum(ops.count() + 1, 0);
        for (int round = 0; round < options.rounds; ++round) {
            for (Index p = 0; p < ops.count(); ++p) penaltySum[p + 1] = penaltySum[p] + penalty[p];
            PathSearch search(ops, candidates, options, penaltySum);
            const Index size = search.run();
            const std::vector<Step> path = search.path();
            if (size < result.code.size() || (options.forceParse && round == 0)) {
                Encoded encoded = encode(slid, ops, path, search);
                result.code = std::move(encoded.code);
                result.blockEconomy = encoded.blockEconomy;
                result.referenceEconomy = encoded.referenceEconomy;
                result.fromDefaultPasses = false;
            }
            if (round + 1 < options.rounds) addSpoilerPenalties(ops, candidates, path, search, options, penalty);
        }
    }
    stats.pass3Economy += result.blockEconomy;
    stats.pass4Economy += result.referenceEconomy;
    return result;
}

}  // namespace kyrpak
