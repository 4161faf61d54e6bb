#include "kyrpak/event_encoder.hpp"

#include <algorithm>
#include <array>

#include "kyr/channel_code.hpp"
#include "kyrpak/block_io.hpp"
#include "kyrpak/passes.hpp"

namespace kyrpak {

namespace {

constexpr std::uint8_t lowByte(std::int32_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

void stageRegister(EncoderState& s, int reg) {
    const int chip = s.frame.chip;
    s.stagedValue[chip][reg] = s.frame.regImage[chip][reg];
    s.regStaged[chip][reg] = true;
    s.frame.regChanged[chip][reg] = false;
}

bool anyRegisterStaged(const EncoderState& s) {
    const auto& staged = s.regStaged[s.frame.chip];
    return std::any_of(s.channelRegs.begin(), s.channelRegs.end(), [&](int r) { return staged[r]; });
}

// Envelope registers changed in the current frame, to go out one frame early.
// They are taken only when the op still fits with them; otherwise they are
// staged at the end of the frame with the rest of it and go into the next op.
void takeEnvelopeEarly(EncoderState& s, int staged, bool frequency) {
    const int chip = s.frame.chip;
    const int chan = s.frame.chan;
    std::array<int, kyr::REGISTER_COUNT> early{};
    int earlyCount = 0;
    int pairs = staged;
    for (int r = kyr::ENVELOPE_FIRST + chan; r <= kyr::ENVELOPE_LAST; r += 4) {
        if (!s.frame.regChanged[chip][r]) continue;
        early[earlyCount++] = r;
        if (!s.regStaged[chip][r]) ++pairs;  // a staged one only gets the newer value
    }
    if (earlyCount == 0 || !kyr::frameOpFits(s.stagedKeyOff, s.stagedKeyOn, pairs, frequency)) return;
    for (int i = 0; i < earlyCount; ++i) stageRegister(s, early[i]);
}

}  // namespace

EncoderState::EncoderState(int channelIndex, kyr::KeyRules keyRules)
    : frame(channelIndex, keyRules), channelRegs(kyr::channelRegisters(frame.chan)) {
    frame.loopPending = true;
}

void flushWaits(EncoderState& s) {
    if (s.pendingWaits > kyr::MAX_WAIT_FRAMES) {
        s.out.push_back(kyr::OP_WAIT_MAX);
        s.pendingWaits -= kyr::MAX_WAIT_FRAMES;
        return;
    }
    // A wait of one frame would be the short reference: the empty frame op stands for it.
    s.out.push_back(s.pendingWaits == 1 ? kyr::OP_EMPTY_FRAME : kyr::waitOp(static_cast<int>(s.pendingWaits)));
    s.pendingWaits = 0;
}

void encodeFrame(EncoderState& s, Statistics& stats) {
    const int chip = s.frame.chip;
    const int chan = s.frame.chan;
    const int freqLow = kyr::FREQUENCY_LOW_BASE + chan;
    const int freqHigh = kyr::FREQUENCY_HIGH_BASE + chan;
    auto& staged = s.regStaged[chip];

    // The frequency pair travels as one unit, flagged by its high byte.
    if (staged[freqLow] || staged[freqHigh]) {
        staged[freqLow] = false;
        staged[freqHigh] = true;
    }
    const bool frequency = staged[freqHigh];
    auto countStaged = [&] {
        int n = 0;
        for (const int r : s.channelRegs) n += r != freqHigh && staged[r];
        return n;
    };
    if (!s.frame.loopPending) takeEnvelopeEarly(s, countStaged(), frequency);

    // Pairs beyond what the op can hold stay staged, from the highest
    // register down, and go into the next op.
    int pairs = countStaged();
    while (!kyr::frameOpFits(s.stagedKeyOff, s.stagedKeyOn, pairs, frequency)) --pairs;

    if (pairs == 0 && !frequency && !s.stagedKeyOn && !s.stagedKeyOff) {
        ++s.pendingWaits;
    } else {
        while (s.pendingWaits > 0) flushWaits(s);
        s.out.push_back(static_cast<std::uint8_t>(kyr::frameOpByte(s.stagedKeyOff, s.stagedKeyOn, pairs, frequency)));
        if (frequency) {
            staged[freqHigh] = false;
            s.out.push_back(lowByte(s.stagedValue[chip][freqHigh]));
            s.out.push_back(lowByte(s.stagedValue[chip][freqLow]));
            ++stats.freqWrites;
        }
        int written = 0;
        for (const int r : s.channelRegs) {
            if (written == pairs) break;
            if (r == freqHigh || !staged[r]) continue;
            staged[r] = false;
            s.out.push_back(static_cast<std::uint8_t>(r));
            s.out.push_back(lowByte(s.stagedValue[chip][r]));
            ++written;
            ++stats.regWrites;
            if (kyr::isTotalLevelRegister(r)) ++stats.tlWrites;
        }
        // Register values in the op, the frequency pair counting 2.
        stats.maxRegsWritten = std::max(stats.maxRegsWritten, written + (frequency ? 2 : 0));
    }

    // Stage the frame's changes for the next op.
    for (const int r : s.channelRegs) {
        if (s.frame.regChanged[chip][r]) stageRegister(s, r);
    }
    s.stagedKeyOn = s.frame.keyOn;
    s.stagedKeyOff = s.frame.keyOff;

    if (s.frame.loopPending) {
        while (s.pendingWaits > 0) flushWaits(s);
        s.out.push_back(kyr::OP_LOOP_MARK);
        s.frame.loopPending = false;
    }
}

Bytes compileChannelEvents(std::span<const std::uint8_t> items, int channelIndex, Statistics& stats,
                           Console& console, kyr::KeyRules keyRules) {
    EncoderState s(channelIndex, keyRules);
    FrameReaderState& f = s.frame;
    BlockReader reader(items, console);
    do {
        readFrame(f, reader, stats, console);
        for (int r = 0; r <= kyr::SSG_LAST_REGISTER; ++r) f.regChanged[f.chip][r] = false;
        auto& changed = f.regChanged[f.chip];
        if (changed[kyr::FREQUENCY_LOW_BASE + f.chan] || changed[kyr::FREQUENCY_HIGH_BASE + f.chan]) {
            changed[kyr::FREQUENCY_LOW_BASE + f.chan] = true;
            changed[kyr::FREQUENCY_HIGH_BASE + f.chan] = true;
        }
        // A key-on always comes with a key-off: the op's key field has no on-only value.
        if (f.keyOn) {
            f.keyOff = true;
            ++stats.keyOns;
        } else if (f.keyOff) {
            ++stats.keyOffs;
        }
        encodeFrame(s, stats);
        ++f.frameNumber;
    } while (reader.eofState() != 0);

    // Put out what the last frame staged, and whatever an overfull op kept back;
    // the frames behind the end of the input carry no key events.
    f.keyOn = false;
    f.keyOff = false;
    do {
        encodeFrame(s, stats);
    } while (anyRegisterStaged(s));
    while (s.pendingWaits > 0) flushWaits(s);
    s.out.push_back(kyr::OP_END_MARK);
    return std::move(s.out);
}

}  // namespace kyrpak
