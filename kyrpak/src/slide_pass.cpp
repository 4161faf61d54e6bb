// Pass 2: a frequency-only op 0x01 h l whose high byte equals the last
// frequency's and whose low byte moved by -16..+15 becomes the slide byte
// 0xD0 + step. Every other op is copied unchanged.
#include <array>
#include <cstdint>

#include "kyr/channel_code.hpp"
#include "kyrpak/block_io.hpp"
#include "kyrpak/passes.hpp"

namespace kyrpak {

namespace {

// The last frequency of the channel, whichever op carried it.
struct SlideState {
    bool hasPrev = false;
    std::uint8_t prevHi = 0;
    std::uint8_t prevLo = 0;
};

// Reads one op of pass 1's code into `op`, by the frame-op layout; false when
// the input ends before the op is complete (the partial op is dropped).
class OpReader {
public:
    explicit OpReader(BlockReader& reader) : reader_(reader) {}

    bool next() {
        size_ = 0;
        if (!take()) return false;
        const std::uint8_t b = op_[0];
        if (!kyr::isFrameOp(b)) return true;
        for (int i = 1; i < kyr::opLength(b); ++i) {
            if (!take()) return false;
        }
        return true;
    }

    std::span<const std::uint8_t> op() const { return {op_.data(), size_}; }

private:
    bool take() {
        const std::uint8_t b = reader_.readByte();
        if (reader_.eofState() == 0) return false;
        op_[size_++] = b;
        return true;
    }

    BlockReader& reader_;
    std::array<std::uint8_t, kyr::MAX_FRAME_OP_LENGTH> op_{};
    std::size_t size_ = 0;
};

}  // namespace

Bytes slidePass(std::span<const std::uint8_t> code, Statistics& stats, Console& console) {
    BlockReader reader(code, console);
    OpReader ops(reader);
    SlideState s;
    Bytes out;
    out.reserve(code.size());
    while (ops.next()) {
        const auto op = ops.op();
        const std::uint8_t b = op[0];
        if (b == kyr::OP_FREQUENCY_ONLY) {
            const std::uint8_t h = op[1];
            const std::uint8_t l = op[2];
            const int step = static_cast<std::int8_t>(static_cast<std::uint8_t>(l - s.prevLo));
            const bool sameHigh = s.hasPrev && h == s.prevHi;
            if (sameHigh && step >= kyr::SLIDE_MIN_STEP && step <= kyr::SLIDE_MAX_STEP && step != 0) {
                out.push_back(static_cast<std::uint8_t>(kyr::OP_SLIDE_BASE + step));
                ++stats.slides;
                stats.pass2Economy += 2;
            } else {
                // Step 0 would be the byte 0xD0, the repeat block: the op stays whole.
                if (sameHigh && step == 0) {
                    console.print("=");
                } else if (sameHigh) {
                    ++stats.otherLowFreqs;
                }
                out.insert(out.end(), op.begin(), op.end());
            }
            s = {true, h, l};
            continue;
        }
        out.insert(out.end(), op.begin(), op.end());
        if (kyr::isFrameOp(b) && kyr::frameOpHasFrequency(b)) {
            s = {true, op[1], op[2]};
        }
    }
    return out;
}

}  // namespace kyrpak
