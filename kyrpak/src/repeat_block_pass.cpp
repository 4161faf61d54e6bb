// Pass 3: greedy repeat blocks.  At each op group the longest earlier run of
// equal output bytes is found; if it holds at least 15 whole ops (cut to 255
// bytes first) it becomes one repeat block 0xD0 count Mh Ml, otherwise the
// ops it covers are copied as one group of single ops.  Only the first input
// position of a group is a candidate for later runs.
#include <algorithm>
#include <string>

#include "kyr/channel_code.hpp"
#include "kyrpak/passes.hpp"
#include "match_search.hpp"

namespace kyrpak {

namespace {

using detail::Pos;

constexpr Pos MAX_RUN_BYTES = 255;  // longest run a block replays
constexpr Pos MIN_RUN_OPS = 15;     // fewer ops do not pay for the four bytes of a block

template <class Search>
class RepeatBlockWriter {
public:
    RepeatBlockWriter(std::span<const std::uint8_t> code, Statistics& stats, Console& console)
        : memIn_(code), inSize_(static_cast<Pos>(code.size())), search_(code), stats_(stats), console_(console) {
        memOut_.reserve(code.size());
    }

    Bytes run() {
        while (inPos_ < inSize_) handleGroup();
        return std::move(memOut_);
    }

private:
    Pos writePos() const { return static_cast<Pos>(memOut_.size()); }
    std::uint8_t at(Pos pos) const { return memIn_[static_cast<std::size_t>(pos)]; }

    void handleGroup() {
        search_.recordGroupStart(inPos_, writePos());
        detail::RunMatch match;
        if (writePos() > 0) {
            const Pos lengthCap = blockCanFollow() ? detail::UNLIMITED_LENGTH : MAX_RUN_BYTES;
            match = search_.longestMatch(inPos_, memOut_, lengthCap);
        }

        // Cut to the block's limit, then back to whole ops.
        const Pos cut = std::min(match.length, MAX_RUN_BYTES);
        Pos matchLen = 0;
        Pos runOps = 0;
        for (Pos p = inPos_; p - inPos_ < cut;) {
            if (at(p) == kyr::OP_REPEAT_BLOCK) {
                report(inPos_, "!");
                report(writePos(), "@");
            }
            const Pos length = kyr::opLength(at(p));
            if (matchLen + length > cut) break;
            matchLen += length;
            ++runOps;
            p += length;
        }

        if (runOps >= MIN_RUN_OPS) {
            kyr::appendRepeatBlock(memOut_, static_cast<std::uint8_t>(runOps), static_cast<int>(match.distance));
            stats_.pass3Economy += static_cast<std::int32_t>(matchLen - kyr::REPEAT_BLOCK_LENGTH);
            inPos_ += matchLen;
            return;
        }
        // A shorter repeat is copied in one group, so the search resumes behind it.
        for (Pos n = std::max<Pos>(runOps, 1); n > 0 && inPos_ < inSize_; --n) copySingleOp();
    }

    // Whether the ops from `inPos_` on could make a block: 15 of them within
    // the first 255 bytes.  If not, only a match's length up to 255 matters.
    bool blockCanFollow() const {
        const Pos limit = std::min(MAX_RUN_BYTES, inSize_ - inPos_);
        Pos length = 0;
        for (Pos ops = 0; ops < MIN_RUN_OPS; ++ops) {
            if (length >= limit) return false;
            length += kyr::opLength(at(inPos_ + length));
            if (length > limit) return false;
        }
        return true;
    }

    void copySingleOp() {
        const std::uint8_t b = at(inPos_);
        if (b == kyr::OP_LONG_REFERENCE || b == kyr::OP_SHORT_REFERENCE) {
            retarget(b);
        } else if (b == kyr::OP_REPEAT_BLOCK) {
            // A block in the input (a zero-step slide left as 0xD0): flagged, and copied as one byte.
            report(inPos_, "*");
            console_.awaitLine();
            copyBytes(inPos_, 1);
            inPos_ += 1;
        } else {
            copyOp(inPos_, kyr::opLength(b));
        }
    }

    // Copies an op of `length` bytes from `pos` on and steps past it; an op
    // cut short by the end of the input is copied as far as it goes.
    void copyOp(Pos pos, Pos length) {
        const Pos available = std::min(length, inSize_ - pos);
        copyBytes(pos, available);
        inPos_ = pos + available;
    }

    void copyBytes(Pos pos, Pos length) {
        const auto first = memIn_.begin() + static_cast<std::ptrdiff_t>(pos);
        memOut_.insert(memOut_.end(), first, first + static_cast<std::ptrdiff_t>(length));
    }

    // A reference already in the input is pointed at the nearest copy of its
    // target op in the output.  When there is none, or it is beyond the
    // reference's reach, the target op itself is written in its place.
    void retarget(std::uint8_t b) {
        const Pos opPos = inPos_;
        const bool isLong = b == kyr::OP_LONG_REFERENCE;
        const kyr::Op reference = kyr::decodeOp(memIn_, static_cast<std::size_t>(opPos));
        const int refLength = reference.length;
        if (!reference.complete) {
            copyOp(opPos, refLength);
            return;
        }
        inPos_ = opPos + refLength;
        const char* mark = isLong ? "B" : "b";
        const Pos target = reference.target;
        const Pos targetLength = target >= 0 ? kyr::opLength(at(target)) : 0;
        if (target < 0 || target + targetLength > inSize_) {
            report(inPos_, mark);
            copyBytes(opPos, refLength);
            return;
        }

        const std::uint8_t* wanted = memIn_.data() + target;
        Pos found = -1;
        for (Pos t = writePos() - targetLength; t >= 0; --t) {
            if (std::equal(wanted, wanted + targetLength, memOut_.begin() + static_cast<std::ptrdiff_t>(t))) {
                found = t;
                break;
            }
        }
        if (found < 0) report(inPos_, mark);
        const Pos distance = found < 0 ? 0 : writePos() - found;
        const Pos reach = isLong ? kyr::LONG_REFERENCE_REACH : kyr::SHORT_REFERENCE_REACH;
        if (found < 0 || distance > reach) {
            copyBytes(target, targetLength);
            return;
        }
        if (isLong) {
            kyr::appendLongReference(memOut_, static_cast<int>(distance));
        } else {
            kyr::appendShortReference(memOut_, static_cast<int>(distance));
        }
    }

    void report(Pos number, const char* mark) { console_.print(std::to_string(number) + mark); }

    std::span<const std::uint8_t> memIn_;
    Pos inSize_;
    Pos inPos_ = 0;
    Bytes memOut_;
    Search search_;
    Statistics& stats_;
    Console& console_;
};

}  // namespace

Bytes repeatBlockPassExhaustive(std::span<const std::uint8_t> code, Statistics& stats, Console& console) {
    return RepeatBlockWriter<detail::ExhaustiveRunSearch>(code, stats, console).run();
}

Bytes repeatBlockPass(std::span<const std::uint8_t> code, Statistics& stats, Console& console) {
    return RepeatBlockWriter<detail::IndexedRunSearch>(code, stats, console).run();
}

}  // namespace kyrpak
