// Searches of the repeat-block and back-reference passes.  Each pass has an
// exhaustive search, which compares against every candidate nearest first,
// and an indexed one that makes exactly the same choices.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "kyr/channel_code.hpp"

namespace kyrpak::detail {

using Pos = std::int64_t;

// Number of equal leading bytes of `a` and `b`, at most `limit`.
inline Pos commonPrefix(const std::uint8_t* a, const std::uint8_t* b, Pos limit) {
    Pos k = 0;
    for (; k + 8 <= limit; k += 8) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a + k, 8);
        std::memcpy(&y, b + k, 8);
        if (x != y) {
            const std::uint64_t diff = x ^ y;
            if constexpr (std::endian::native == std::endian::little) {
                return k + std::countr_zero(diff) / 8;
            } else {
                return k + std::countl_zero(diff) / 8;
            }
        }
    }
    while (k < limit && a[k] == b[k]) ++k;
    return k;
}

// The best earlier run for one op group: its full length in bytes (before
// any cut) and its reference distance.  Length 0 means none.
struct RunMatch {
    Pos length = 0;
    Pos distance = 0;
};

// Marks a search whose caller needs full match lengths.
inline constexpr Pos UNLIMITED_LENGTH = std::numeric_limits<Pos>::max();

// Exhaustive search of the repeat-block pass.  Candidates are the output
// positions where earlier op groups began; for each the match is the number
// of equal bytes of the output from there and the input from the group, up
// to the end of the output and of the input.  The longest wins, the nearest
// among equal lengths; candidates beyond the repeat block's reach are not
// considered.
class ExhaustiveRunSearch {
public:
    explicit ExhaustiveRunSearch(std::span<const std::uint8_t> in)
        : memIn_(in), positionMap_(in.size(), -1) {}

    void recordGroupStart(Pos inPos, Pos writePos) { positionMap_[static_cast<std::size_t>(inPos)] = writePos; }

    // Always compares full lengths; `lengthCap` is for the indexed search.
    RunMatch longestMatch(Pos inPos, const std::vector<std::uint8_t>& out, Pos /*lengthCap*/) const {
        const Pos writePos = static_cast<Pos>(out.size());
        const Pos remaining = static_cast<Pos>(memIn_.size()) - inPos;
        RunMatch best;
        for (Pos c = inPos - 1; c >= 0; --c) {
            const Pos t = positionMap_[static_cast<std::size_t>(c)];
            if (t < 0) continue;
            // Output positions grow with input positions: all farther ones are out of reach too.
            if (writePos - t > kyr::REPEAT_BLOCK_REACH) break;
            Pos k = 0;
            while (k < writePos - t && k < remaining &&
                   out[static_cast<std::size_t>(t + k)] == memIn_[static_cast<std::size_t>(inPos + k)]) {
                ++k;
            }
            if (k > best.length) best = {k, writePos - t};
        }
        return best;
    }

private:
    std::span<const std::uint8_t> memIn_;
    std::vector<Pos> positionMap_;
};

// Indexed search of the repeat-block pass; with UNLIMITED_LENGTH it returns
// exactly what ExhaustiveRunSearch returns.  A candidate enters the tables for prefix length j
// once its first j output bytes are written (j = 1..LONG_KEY).  Matches of
// LONG_KEY bytes or more are found on a chain of all candidates with the same
// first LONG_KEY bytes, nearest first; shorter ones by looking up the nearest
// candidate with the same first j bytes, for j from LONG_KEY - 1 down.  Every
// candidate with a match of j bytes lies in table j, so the longest match and
// the nearest candidate with it are exact.
//
// With a smaller `lengthCap`, lengths are counted only up to the cap: the
// caller promises that longer matches would make no difference to it (a run
// whose first 255 bytes hold fewer than 15 ops never becomes a block, so
// neither its distance nor its length beyond 255 matters).
class IndexedRunSearch {
public:
    static constexpr int LONG_KEY = 8;

    explicit IndexedRunSearch(std::span<const std::uint8_t> in) : memIn_(in) {
        oneByte_.fill(-1);
        twoBytes_.assign(std::size_t{1} << 16, -1);
    }

    void recordGroupStart(Pos /*inPos*/, Pos writePos) { starts_.push_back(writePos); }

    RunMatch longestMatch(Pos inPos, const std::vector<std::uint8_t>& out, Pos lengthCap) {
        const Pos writePos = static_cast<Pos>(out.size());
        const Pos remaining = static_cast<Pos>(memIn_.size()) - inPos;
        admitWritten(out);
        const std::uint8_t* ahead = memIn_.data() + inPos;

        if (remaining >= LONG_KEY) {
            RunMatch best;
            const Pos longest = std::min(remaining, lengthCap);
            const auto head = chainHead_.find(key(ahead, LONG_KEY));
            for (std::int64_t i = head == chainHead_.end() ? -1 : head->second; i >= 0;
                 i = chainNext_[static_cast<std::size_t>(i)]) {
                const Pos t = starts_[static_cast<std::size_t>(i)];
                const Pos distance = writePos - t;
                if (distance > kyr::REPEAT_BLOCK_REACH) break;
                const Pos k = commonPrefix(out.data() + t, ahead, std::min(distance, longest));
                if (k > best.length) {
                    best = {k, distance};
                    if (k == longest) break;  // nothing farther can count as longer
                }
            }
            if (best.length > 0) return best;
        }
        for (Pos j = std::min<Pos>(LONG_KEY - 1, remaining); j >= 1; --j) {
            const Pos t = nearestWithPrefix(ahead, static_cast<int>(j));
            if (t >= 0 && writePos - t <= kyr::REPEAT_BLOCK_REACH) return {j, writePos - t};
        }
        return {};
    }

private:
    static std::uint64_t key(const std::uint8_t* bytes, int length) {
        std::uint64_t k = 0;
        for (int i = 0; i < length; ++i) k = k << 8 | bytes[i];
        return k;
    }

    Pos nearestWithPrefix(const std::uint8_t* bytes, int j) const {
        if (j == 1) return oneByte_[bytes[0]];
        if (j == 2) return twoBytes_[static_cast<std::size_t>(key(bytes, 2))];
        const auto& table = shortKeys_[static_cast<std::size_t>(j)];
        const auto found = table.find(key(bytes, j));
        return found == table.end() ? -1 : found->second;
    }

    // Enters every group start whose first j bytes are now written into table j.
    void admitWritten(const std::vector<std::uint8_t>& out) {
        const Pos writePos = static_cast<Pos>(out.size());
        for (int j = 1; j <= LONG_KEY; ++j) {
            std::size_t& next = admitted_[static_cast<std::size_t>(j)];
            for (; next < starts_.size() && starts_[next] + j <= writePos; ++next) {
                const Pos t = starts_[next];
                const std::uint8_t* bytes = out.data() + t;
                if (j == 1) {
                    oneByte_[bytes[0]] = t;
                } else if (j == 2) {
                    twoBytes_[static_cast<std::size_t>(key(bytes, 2))] = t;
                } else if (j < LONG_KEY) {
                    shortKeys_[static_cast<std::size_t>(j)][key(bytes, j)] = t;
                } else {
                    const auto slot = chainHead_.try_emplace(key(bytes, j), -1).first;
                    chainNext_.resize(starts_.size(), -1);
                    chainNext_[next] = slot->second;
                    slot->second = static_cast<std::int64_t>(next);
                }
            }
        }
    }

    std::span<const std::uint8_t> memIn_;
    std::vector<Pos> starts_;  // output positions of the group starts, ascending
    std::array<std::size_t, LONG_KEY + 1> admitted_{};
    std::array<Pos, 256> oneByte_{};
    std::vector<Pos> twoBytes_;
    std::array<std::unordered_map<std::uint64_t, Pos>, LONG_KEY> shortKeys_;  // j = 3..LONG_KEY-1
    std::unordered_map<std::uint64_t, std::int64_t> chainHead_;               // newest start per key
    std::vector<std::int64_t> chainNext_;                                      // next older start, same key
};

using kyr::MIN_REFERENCED_LENGTH;

// Exhaustive search of the back-reference pass: the output position of the
// nearest earlier op start whose output bytes equal the op at `inPos`, or -1;
// -1 as well when that copy lies more than `maxDistance` back, since it could
// not be used.  `positionMap` holds the output position of every earlier op.
class ExhaustiveCopySearch {
public:
    explicit ExhaustiveCopySearch(std::span<const std::uint8_t> in) : memIn_(in) {}

    void recordOutputOp(Pos /*outPos*/, const std::vector<std::uint8_t>& /*out*/) {}

    Pos nearestCopy(Pos inPos, int length, const std::vector<std::uint8_t>& out, std::span<const Pos> positionMap,
                    Pos maxDistance) const {
        const Pos writePos = static_cast<Pos>(out.size());
        for (Pos c = inPos - 1; c >= 0; --c) {
            const Pos t = positionMap[static_cast<std::size_t>(c)];
            if (t < 0) continue;
            // Output positions grow with input positions: the rest lie farther still.
            if (writePos - t > maxDistance) return -1;
            if (t + length > writePos) continue;
            if (std::memcmp(out.data() + t, memIn_.data() + inPos, static_cast<std::size_t>(length)) == 0) return t;
        }
        return -1;
    }

private:
    std::span<const std::uint8_t> memIn_;
};

// Indexed search of the back-reference pass: a table from the bytes of each
// output op of three bytes or more to its newest output position.  Every op
// written starts at an op start and is complete, and an op's first byte gives
// its length, so an op start whose bytes equal a searched op is such an entry.
class IndexedCopySearch {
public:
    explicit IndexedCopySearch(std::span<const std::uint8_t> in) : memIn_(in) {}

    // Called after each op is written at `outPos`.
    void recordOutputOp(Pos outPos, const std::vector<std::uint8_t>& out) {
        const Pos length = static_cast<Pos>(out.size()) - outPos;
        if (length < MIN_REFERENCED_LENGTH || out[static_cast<std::size_t>(outPos)] == kyr::OP_REPEAT_BLOCK) return;
        const auto first = reinterpret_cast<const char*>(out.data() + outPos);
        newest_[std::string(first, static_cast<std::size_t>(length))] = outPos;
    }

    Pos nearestCopy(Pos inPos, int length, const std::vector<std::uint8_t>& out, std::span<const Pos> /*positionMap*/,
                    Pos maxDistance) const {
        const auto first = reinterpret_cast<const char*>(memIn_.data() + inPos);
        const auto found = newest_.find(std::string(first, static_cast<std::size_t>(length)));
        if (found == newest_.end()) return -1;
        return static_cast<Pos>(out.size()) - found->second > maxDistance ? -1 : found->second;
    }

private:
    std::span<const std::uint8_t> memIn_;
    std::unordered_map<std::string, Pos> newest_;
};

}  // namespace kyrpak::detail
