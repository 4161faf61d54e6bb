// Pass 4: an op of three bytes or more whose bytes stand at an earlier op
// start of the output becomes a reference to the nearest such op: 0xFF d
// within 254 bytes, else 0xBF Mh Ml (never for a 3-byte op, which would gain
// nothing).  Repeat blocks keep count and size and are re-aimed at where
// their run now begins.
#include <string>

#include "kyr/channel_code.hpp"
#include "kyrpak/passes.hpp"
#include "match_search.hpp"

namespace kyrpak {

namespace {

using detail::MIN_REFERENCED_LENGTH;
using detail::Pos;

template <class Search>
class BackReferenceWriter {
public:
    BackReferenceWriter(std::span<const std::uint8_t> code, Statistics& stats, Console& console)
        : memIn_(code), inSize_(static_cast<Pos>(code.size())), positionMap_(code.size(), -1), search_(code),
          stats_(stats), console_(console) {
        memOut_.reserve(code.size());
    }

    Bytes run() {
        while (inPos_ < inSize_) handleOp();
        return std::move(memOut_);
    }

private:
    Pos writePos() const { return static_cast<Pos>(memOut_.size()); }
    std::uint8_t at(Pos pos) const { return memIn_[static_cast<std::size_t>(pos)]; }

    void handleOp() {
        const Pos opPos = inPos_;
        const Pos outPos = writePos();
        positionMap_[static_cast<std::size_t>(opPos)] = outPos;
        const std::uint8_t b = at(opPos);
        const int length = kyr::opLength(b);
        if (opPos + length > inSize_) {
            // Cut short by the end of the input: copied as far as it goes.
            copyBytes(opPos, inSize_ - opPos);
            inPos_ = inSize_;
            return;
        }
        inPos_ = opPos + length;

        if (length >= MIN_REFERENCED_LENGTH && outPos > 0 && b != kyr::OP_REPEAT_BLOCK) {
            // A long reference would save nothing on an op of its own length.
            const Pos maxDistance = length <= kyr::LONG_REFERENCE_LENGTH ? kyr::SHORT_REFERENCE_REACH : kyr::LONG_REFERENCE_REACH;
            const Pos copy = search_.nearestCopy(opPos, length, memOut_, positionMap_, maxDistance);
            if (copy >= 0) {
                writeReference(outPos - copy, length);
                search_.recordOutputOp(outPos, memOut_);
                return;
            }
        }
        if (b == kyr::OP_REPEAT_BLOCK) {
            reaimBlock(opPos);
        } else {
            copyBytes(opPos, length);
        }
        search_.recordOutputOp(outPos, memOut_);
    }

    void writeReference(Pos distance, int length) {
        if (distance <= kyr::SHORT_REFERENCE_REACH) {
            kyr::appendShortReference(memOut_, static_cast<int>(distance));
            stats_.pass4Economy += length - kyr::SHORT_REFERENCE_LENGTH;
        } else {
            kyr::appendLongReference(memOut_, static_cast<int>(distance));
            stats_.pass4Economy += length - kyr::LONG_REFERENCE_LENGTH;
        }
    }

    // The run of a repeat block begins at an op start of the input; the block
    // is pointed at where that op's output now begins.  A run that does not
    // begin at an op start already handled (the block's own start counts) is
    // reported and left as it was.
    void reaimBlock(Pos opPos) {
        const kyr::Op block = kyr::decodeOp(memIn_, static_cast<std::size_t>(opPos));
        const auto count = static_cast<std::uint8_t>(block.count);
        const Pos runStart = block.target;
        const Pos runOut = runStart >= 0 && runStart <= opPos ? positionMap_[static_cast<std::size_t>(runStart)] : -1;
        if (runOut < 0) {
            console_.print(std::to_string(writePos()) + "!");
            copyBytes(opPos, kyr::REPEAT_BLOCK_LENGTH);
            return;
        }
        kyr::appendRepeatBlock(memOut_, count, static_cast<int>(writePos() - runOut));
    }

    void copyBytes(Pos pos, Pos length) {
        const auto first = memIn_.begin() + static_cast<std::ptrdiff_t>(pos);
        memOut_.insert(memOut_.end(), first, first + static_cast<std::ptrdiff_t>(length));
    }

    std::span<const std::uint8_t> memIn_;
    Pos inSize_;
    Pos inPos_ = 0;
    Bytes memOut_;
    std::vector<Pos> positionMap_;  // output position of every input op start, else -1
    Search search_;
    Statistics& stats_;
    Console& console_;
};

}  // namespace

Bytes backReferencePassExhaustive(std::span<const std::uint8_t> code, Statistics& stats, Console& console) {
    return BackReferenceWriter<detail::ExhaustiveCopySearch>(code, stats, console).run();
}

Bytes backReferencePass(std::span<const std::uint8_t> code, Statistics& stats, Console& console) {
    return BackReferenceWriter<detail::IndexedCopySearch>(code, stats, console).run();
}

}  // namespace kyrpak
