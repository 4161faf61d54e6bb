#include "kyrconv/stream_rewrite.hpp"

#include <algorithm>
#include <functional>

#include "kyr/stream_format.hpp"

namespace kyrconv {

namespace {

// Calls visit(chip, reg, value) for every pair of one frame in stream order,
// following its chip selects; the frame starts on chip 0.  A register byte
// without its value at the end of the frame is dropped.
template <typename Visit>
void walkFrame(std::span<const std::uint8_t> frame, Visit&& visit) {
    int chip = 0;
    for (std::size_t q = 0; q < frame.size(); q = kyr::nextItem(frame, q)) {
        const std::uint8_t code = frame[q];
        if (code == kyr::CHIP0_SELECT || code == kyr::CHIP1_SELECT) {
            chip = code == kyr::CHIP0_SELECT ? 0 : 1;
        } else if (kyr::isRegisterNumber(code) && q + 1 < frame.size()) {
            visit(chip, code, frame[q + 1]);
        }
    }
}

// The high bytes of the last-writes pass's wider view, 0xA4-0xAF.
constexpr std::size_t HIGH_REGISTER_SPAN = kyr::FREQUENCY_LAST - kyr::FREQUENCY_HIGH_BASE + 1;

class LastWritesPass {
public:
    explicit LastWritesPass(std::vector<std::uint8_t>& out) : out_(out) {}

    void frame(std::span<const std::uint8_t> frame) {
        out_.push_back(kyr::FRAME_END);
        loadFrame(frame);
        writeChip(0, out_);
        chipOne_.clear();
        writeChip(1, chipOne_);
        if (!chipOne_.empty()) {
            out_.push_back(kyr::CHIP1_SELECT);
            out_.insert(out_.end(), chipOne_.begin(), chipOne_.end());
        }
        clearFrameImage();
    }

private:
    // One walk over the frame: each chip's key events in order, and the last
    // value of every other register it touches.  Only those registers are
    // visited by the sweep: it gives the same result as a sweep over all 256,
    // at the cost of the frame.
    void loadFrame(std::span<const std::uint8_t> frame) {
        walkFrame(frame, [this](int chip, std::uint8_t reg, std::uint8_t value) {
            const auto c = static_cast<std::size_t>(chip);
            // Key events are written by the key-event step alone.
            if (reg == kyr::KEY_REGISTER) {
                keys_[c].push_back(value);
                return;
            }
            auto& entry = state_.frameImage[c][reg];
            if (entry == kyr::NEVER_WRITTEN) touched_[c].push_back(reg);
            entry = value;
        });
        for (auto& regs : touched_) std::sort(regs.begin(), regs.end(), std::greater<>());
    }

    void clearFrameImage() {
        for (std::size_t chip = 0; chip < kyr::CHIP_COUNT; ++chip) {
            for (const std::uint8_t reg : touched_[chip]) state_.frameImage[chip][reg] = kyr::NEVER_WRITTEN;
            touched_[chip].clear();
            keys_[chip].clear();
        }
    }

    void writeChip(std::size_t chip, std::vector<std::uint8_t>& out) {
        for (const std::uint8_t value : keys_[chip]) writePair(out, kyr::KEY_REGISTER, value);
        sweep(chip, out);
    }

    // Registers from high to low: each one whose frame value differs from the
    // value last written, frequency pairs as high then low byte.
    void sweep(std::size_t chip, std::vector<std::uint8_t>& out) {
        auto& frameImage = state_.frameImage[chip];
        auto& written = state_.writtenImage[chip];
        // High bytes are swept before their low bytes; compare against the
        // values they had before this frame.
        std::array<int, HIGH_REGISTER_SPAN> highBefore{};
        for (std::size_t i = 0; i < HIGH_REGISTER_SPAN; ++i) highBefore[i] = written[kyr::FREQUENCY_HIGH_BASE + i];

        for (const std::uint8_t reg : touched_[chip]) {
            const int cur = frameImage[reg];
            if (cur == kyr::NEVER_WRITTEN) continue;
            const bool changed = cur != written[reg];
            if (kyr::isFrequencyLow(reg)) {
                const std::uint8_t high = kyr::frequencyHighOf(reg);
                const int highFrame = frameImage[high];
                const bool highChanged =
                    highFrame != kyr::NEVER_WRITTEN && highFrame != highBefore[high - kyr::FREQUENCY_HIGH_BASE];
                if (changed || highChanged) {
                    int highValue = highFrame;
                    if (highValue == kyr::NEVER_WRITTEN) {
                        // High byte not in this frame: resend what the chip
                        // holds, its reset value 0 when never written.
                        if (written[high] == kyr::NEVER_WRITTEN) written[high] = 0;
                        highValue = written[high];
                    }
                    writePair(out, high, static_cast<std::uint8_t>(highValue));
                    writePair(out, reg, static_cast<std::uint8_t>(cur));
                }
            } else if (!kyr::isFrequencyHigh(reg) && changed) {
                writePair(out, reg, static_cast<std::uint8_t>(cur));
            }
            if (changed) written[reg] = cur;
        }
    }

    static void writePair(std::vector<std::uint8_t>& out, std::uint8_t reg, std::uint8_t value) {
        out.push_back(reg);
        out.push_back(value);
    }

    std::vector<std::uint8_t>& out_;
    LastWritesState state_;
    std::array<std::vector<std::uint8_t>, kyr::CHIP_COUNT> touched_;
    std::array<std::vector<std::uint8_t>, kyr::CHIP_COUNT> keys_;  // key values of the frame, per chip
    std::vector<std::uint8_t> chipOne_;
};

}  // namespace

std::size_t findFrameEnd(std::span<const std::uint8_t> stream, std::size_t pos) {
    while (pos < stream.size()) {
        const std::uint8_t code = stream[pos];
        if (code == kyr::STREAM_END || code == kyr::FRAME_END) return pos + 1;
        pos = kyr::nextItem(stream, pos);
    }
    return stream.size();
}

std::vector<std::uint8_t> sortChips(std::span<const std::uint8_t> pure) {
    std::vector<std::uint8_t> out;
    out.reserve(pure.size() + pure.size() / 8 + 8);
    std::vector<std::uint8_t> chipOne;
    std::size_t pos = 0;
    while (pos < pure.size()) {
        const std::size_t end = findFrameEnd(pure, pos);
        out.push_back(kyr::FRAME_END);
        // One walk: chip 0's pairs go straight out, chip 1's wait for its select.
        chipOne.clear();
        walkFrame(pure.subspan(pos, end - pos), [&](int chip, std::uint8_t reg, std::uint8_t value) {
            auto& to = chip == 0 ? out : chipOne;
            to.push_back(reg);
            to.push_back(value);
        });
        out.push_back(kyr::CHIP1_SELECT);
        out.insert(out.end(), chipOne.begin(), chipOne.end());
        pos = end;
    }
    return out;
}

std::vector<std::uint8_t> keepLastWrites(std::span<const std::uint8_t> sorted) {
    std::vector<std::uint8_t> out;
    out.reserve(sorted.size() + 8);
    LastWritesPass pass(out);
    std::size_t pos = 0;
    while (pos < sorted.size()) {
        const std::size_t end = findFrameEnd(sorted, pos);
        pass.frame(sorted.subspan(pos, end - pos));
        pos = end;
    }
    return out;
}

}  // namespace kyrconv
