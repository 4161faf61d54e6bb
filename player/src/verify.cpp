/*
 * Compares a module with the stream it should replay to, channel by channel and voice by voice.
 * ExpectedChannel and ExpectedVoice read the stream frame by frame and build what each module
 * frame should hold, one frame later and with one module frame more than the stream has.
 * checkChannel and checkVoice step that expectation and a replay of the module code in lockstep,
 * and each stops at its first difference. verifyModule reads both files, stops on module errors,
 * compares the header strings and gathers every check into a VerifyReport.
 */
#include "kyrplayer/verify.hpp"

#include <algorithm>
#include <stdexcept>

#include "kyr/bytes.hpp"
#include "kyr/channel_code.hpp"
#include "kyr/module_format.hpp"
#include "kyr/ssg_voice.hpp"
#include "kyr/stream_format.hpp"
#include "kyrplayer/module_file.hpp"
#include "kyrplayer/replay.hpp"
#include "kyrplayer/stream.hpp"

namespace kyrplayer {

namespace {

// The channel's registers, one slot each: 37 for every channel.
constexpr int MAX_SLOTS = 40;
using SlotValues = std::array<std::int16_t, MAX_SLOTS>;  // NEVER_WRITTEN for a register not written
using SlotFlags = std::array<bool, MAX_SLOTS>;

// Example: if only the high half was ever written, the frequency field still carries both bytes,
// and the low half shows as 0xFF.
constexpr std::int32_t FREQUENCY_NEVER_WRITTEN = 0xFF;  // what an unwritten half of the pair goes out as

// A negative value reads as unset.
std::string registerValue(std::int32_t value) { return value < 0 ? "unset" : kyr::hexByte(value, "$"); }

std::string keyEvent(bool keyOff, bool keyOn) {
    if (keyOn) return keyOff ? "key-off and key-on" : "key-on";
    return keyOff ? "key-off" : "none";
}

std::string keyState(bool keyedOn) { return keyedOn ? "keyed on" : "keyed off"; }

std::string loopMarks(int count) {
    if (count == 0) return "none";
    return count == 1 ? "a loop mark" : std::to_string(count) + " loop marks";
}

// The registers a channel's frame ops can carry, the frequency pair included.
struct ChannelSlots {
    // Slots follow register numbers upward. slotOf is -1 for every register outside the channel,
    // and also for the key register, whose writes are handled apart.
    explicit ChannelSlots(int chan) {
        slotOf.fill(-1);
        for (int r = 0; r < kyr::REGISTER_COUNT; ++r) {
            const auto reg = static_cast<std::uint8_t>(r);
            if (kyr::isRegisterNumber(reg) && reg != kyr::KEY_REGISTER && kyr::isChannelRegister(r, chan)) {
                slotOf[static_cast<std::size_t>(r)] = static_cast<int>(registers.size());
                registers.push_back(r);
            }
        }
        // SlotValues and SlotFlags have a fixed size of MAX_SLOTS, so a larger register set is
        // refused at once.
        if (registers.size() > MAX_SLOTS) throw std::logic_error("more channel registers than slots");
    }
    std::vector<int> registers;  // ascending
    std::array<int, kyr::REGISTER_COUNT> slotOf{};
};

// What one stream frame gives the channel, read by the compiler's frame rules.
struct FrameFacts {
    bool loop = false;  // frame 0 always counts: the default loop mark stands before it
    bool keyOff = false;
    bool keyOn = false;
    int operatorsOn = kyr::KEY_OFF_MASK;  // the channel's key mask on the chip after the frame
    SlotFlags changed{};
};

struct ExpectedFrame {
    bool loopMark = false;
    bool keyOff = false;
    bool keyOn = false;
    // Whether the stream's key writes leave the channel keyed on after the
    // frame; nothing when only some operators are (the key rules decide).
    std::optional<bool> keyedOn;
    SlotValues state{};
    int pairs = 0;     // register pairs the frame op needs, frequency excluded
    bool fits = true;  // whether one frame op can hold them
};

// The module frames a channel should replay to, derived from the stream.
class ExpectedChannel {
public:
    // The channel index splits into chip and channel-within-chip by CHANNELS_PER_CHIP; freqLow_
    // and freqHigh_ hold the slots of the frequency pair.
    ExpectedChannel(const KyrStream& stream, int channelIndex, kyr::KeyRules keyRules)
        : stream_(stream),
          keys_(keyRules),
          chip_(channelIndex / kyr::CHANNELS_PER_CHIP),
          chan_(channelIndex % kyr::CHANNELS_PER_CHIP),
          slots_(chan_),
          freqLow_(slots_.slotOf[kyr::FREQUENCY_LOW_BASE + chan_]),
          freqHigh_(slots_.slotOf[kyr::FREQUENCY_HIGH_BASE + chan_]) {
        image_.fill(kyr::NEVER_WRITTEN);
        for (std::size_t i = 0; i < slots_.registers.size(); ++i) envelope_[i] = kyr::isEnvelopeRegister(slots_.registers[i]);
    }

    // Module frame k + 1 plays what stream frame k leaves, so the module has one frame more than
    // the stream, and module frame 0 carries no key events.
    std::int64_t moduleFrames() const { return stream_.frameCount + 1; }
    const ChannelSlots& slots() const { return slots_; }

    // Module frame module_ takes its loop mark, key events and registers from stream frame module_
    // - 1. Envelope registers instead come from stream frame module_ itself, unless that frame is
    // a loop frame. Example: an envelope write in non-loop stream frame 4 is expected in module
    // frame 4, not in frame 5.
    bool next(ExpectedFrame& out) {
        const std::int64_t frames = stream_.frameCount;
        if (module_ > frames) return false;
        const SlotValues before = image_;  // after stream frame module_ - 1
        const FrameFacts previous = current_;
        const bool hasPrevious = module_ > 0;
        const bool hasCurrent = module_ < frames;
        if (hasCurrent) readStreamFrame(module_ == 0);
        // The last module frame has no stream frame after it, so nothing goes out early there.
        const bool envelopeEarly = hasCurrent && !current_.loop;

        out.loopMark = hasPrevious && previous.loop;
        out.keyOff = hasPrevious && previous.keyOff;
        out.keyOn = hasPrevious && previous.keyOn;
        const int operators = hasPrevious ? previous.operatorsOn : kyr::KEY_OFF_MASK;
        out.keyedOn.reset();
        // keyedOn stays empty when only some operators are on, and the frame's key state is then
        // not checked.
        if (operators == kyr::KEY_OFF_MASK || operators == kyr::KEY_ON_MASK) out.keyedOn = operators == kyr::KEY_ON_MASK;
        out.state.fill(kyr::NEVER_WRITTEN);
        out.pairs = 0;
        const int count = static_cast<int>(slots_.registers.size());
        for (int i = 0; i < count; ++i) {
            if (i == freqLow_ || i == freqHigh_) continue;
            const bool envelope = envelope_[static_cast<std::size_t>(i)];
            const bool early = envelope && envelopeEarly;
            out.state[static_cast<std::size_t>(i)] = early ? image_[static_cast<std::size_t>(i)] : before[static_cast<std::size_t>(i)];
            // A change is counted where it goes out: an envelope change in a non-loop frame
            // already went out a frame earlier, so it is not counted again here.
            const bool stagedBefore = hasPrevious && previous.changed[static_cast<std::size_t>(i)] && !(envelope && !previous.loop);
            if (stagedBefore || (early && current_.changed[static_cast<std::size_t>(i)])) ++out.pairs;
        }
        // The frequency pair goes out whole whenever either half changed.
        const auto low = static_cast<std::size_t>(freqLow_);
        const auto high = static_cast<std::size_t>(freqHigh_);
        // Nothing is expected until either half has been written; from then on, both halves are
        // expected.
        if (before[low] >= 0 || before[high] >= 0) {
            out.state[low] = before[low] >= 0 ? before[low] : FREQUENCY_NEVER_WRITTEN;
            out.state[high] = before[high] >= 0 ? before[high] : FREQUENCY_NEVER_WRITTEN;
        }
        const bool frequency = hasPrevious && (previous.changed[low] || previous.changed[high]);
        // fits only drives the overfull note, and a frame that does not fit is still compared in
        // full.
        out.fits = kyr::frameOpFits(out.keyOff, out.keyOn, out.pairs, frequency);
        ++module_;
        return true;
    }

private:
    void readStreamFrame(bool first) {
        current_ = FrameFacts{};
        // Stream frame 0 always counts as a loop frame.
        current_.loop = first;
        current_.operatorsOn = operatorsOn_;
        // An empty frame of a run has no writes and no key events, and the operator mask carries
        // over from the frame before it.
        if (emptyLeft_ > 0) {
            --emptyLeft_;
            return;
        }
        const StreamFrame& frame = stream_.frames[nextFrame_++];
        emptyLeft_ = frame.emptyAfter;
        current_.loop = current_.loop || frame.loopPoint;
        for (const kyr::ChipWrite& w : stream_.frameWrites(frame)) {
            // Writes to the other chip, and key writes for other channels of this chip, are
            // ignored.
            if (w.chip != chip_) continue;
            if (w.reg == kyr::KEY_REGISTER) {
                if (kyr::keyChannel(w.value) != chan_) continue;
                keys_.write(w.value);
                // The frame's last key write sets the operator mask directly, whatever the key
                // rules make of it.
                operatorsOn_ = kyr::keyMask(w.value);
                continue;
            }
            const int slot = slots_.slotOf[w.reg];
            // Rewriting the value a register already holds is no change, so the frame needs no
            // pair for it.
            if (slot < 0 || image_[static_cast<std::size_t>(slot)] == w.value) continue;
            image_[static_cast<std::size_t>(slot)] = w.value;
            current_.changed[static_cast<std::size_t>(slot)] = true;
        }
        const kyr::ChannelKeys::FrameEvents keys = keys_.endFrame();
        current_.keyOn = keys.keyOn;
        // A key-on counts as key-off plus key-on, the same way a frame op's key bits decode.
        current_.keyOff = keys.keyOff || keys.keyOn;
        current_.operatorsOn = operatorsOn_;
    }

    const KyrStream& stream_;
    kyr::ChannelKeys keys_;
    int chip_;
    int chan_;
    ChannelSlots slots_;
    int freqLow_;
    int freqHigh_;
    SlotFlags envelope_{};
    SlotValues image_{};
    int operatorsOn_ = kyr::KEY_OFF_MASK;  // read from the writes alone, not through the key rules
    FrameFacts current_;
    std::size_t nextFrame_ = 0;
    std::int32_t emptyLeft_ = 0;
    std::int64_t module_ = 0;  // module frame that next() produces
};

std::string overfullNote(std::int64_t frame, int pairs) {
    std::string note = "module frame " + std::to_string(frame) + " needs a frame op with " + std::to_string(pairs) +
                       " register pairs";
    // Up to MAX_OP_PAIRS, the note adds that the needed op byte would coincide with one of the
    // fixed ops.
    if (pairs <= kyr::MAX_OP_PAIRS) note += ", whose op byte would be a loop mark, end mark or long reference";
    return note + "; the compiler moves what does not fit into later frames";
}

// Steps the expectation and the module's replay one frame at a time. The checks run in this order:
// replay errors, frame counts, loop marks, key state, key events, then registers.
ChannelCheck checkChannel(const KyrStream& stream, const ModuleFile& module, int channel, kyr::KeyRules keyRules) {
    ChannelCheck check;
    ExpectedChannel expected(stream, channel, keyRules);
    ChannelReplay replay(module.channelCode(channel), channel);
    const ChannelSlots& slots = expected.slots();
    SlotValues found;
    found.fill(kyr::NEVER_WRITTEN);
    ExpectedFrame want;
    ChannelFrame got;
    bool moduleKeyedOn = false;  // as the module's key events leave the channel
    std::int64_t lastOverfull = -1;
    int lastOverfullPairs = 0;

    // Each difference carries the note of the latest overfull frame seen so far, because writes
    // moved out of that frame can explain a later mismatch.
    auto differ = [&](std::int64_t frame, std::string item, std::string expectedText, std::string foundText) {
        Difference d{channel, frame, std::move(item), std::move(expectedText), std::move(foundText), {}};
        if (lastOverfull >= 0) d.note = overfullNote(lastOverfull, lastOverfullPairs);
        check.difference = std::move(d);
        return check;
    };

    const std::string allFrames = std::to_string(expected.moduleFrames()) + " frames";
    for (std::int64_t frame = 0;; ++frame) {
        const bool haveWant = expected.next(want);
        const bool haveGot = replay.next(got);
        check.frames = replay.framesReplayed();
        // A replay error ends the check before any comparison of that frame.
        if (replay.error()) {
            check.error = "code position " + std::to_string(replay.error()->position) + ": " + replay.error()->message;
            return check;
        }
        if (haveGot) check.loopMarks += got.loopMarks;
        if (haveWant && !want.fits) {
            lastOverfull = frame;
            lastOverfullPairs = want.pairs;
        }
        if (!haveWant && !haveGot) {
            // Both sides ended together, but marks left before the end mark have no frame to go
            // with.
            check.loopMarks += replay.trailingLoopMarks();
            if (replay.trailingLoopMarks() > 0) {
                return differ(frame, "loop mark", "none", "loop mark before the end mark");
            }
            return check;
        }
        if (!haveGot) return differ(frame, "frames", allFrames, "end mark after " + std::to_string(frame) + " frames");
        if (!haveWant) return differ(frame, "frames", allFrames, "more frames");

        const int wantMarks = want.loopMark ? 1 : 0;
        if (got.loopMarks != wantMarks) return differ(frame, "loop mark", loopMarks(wantMarks), loopMarks(got.loopMarks));
        // The chip's own answer first: a module that holds a note the stream
        // keys off, or leaves out one it keys on, fails here whatever rule
        // read the key writes.
        if (got.keyOn || got.keyOff) moduleKeyedOn = got.keyOn;
        if (want.keyedOn && *want.keyedOn != moduleKeyedOn) {
            return differ(frame, "key state", keyState(*want.keyedOn), keyState(moduleKeyedOn));
        }
        if (got.keyOff != want.keyOff || got.keyOn != want.keyOn) {
            return differ(frame, "key event", keyEvent(want.keyOff, want.keyOn), keyEvent(got.keyOff, got.keyOn));
        }
        // The replay lets only the channel's registers through.
        for (const RegisterWrite& w : got.registers) found[static_cast<std::size_t>(slots.slotOf[w.reg])] = w.value;
        if (found != want.state) {
            // Only the first differing register in ascending register order is reported.
            for (std::size_t i = 0; i < slots.registers.size(); ++i) {
                if (found[i] == want.state[i]) continue;
                return differ(frame, "register " + kyr::hexByte(slots.registers[i], "$"), registerValue(want.state[i]),
                              registerValue(found[i]));
            }
        }
    }
}

// -1 means the voice has not yet been written.
std::string voiceState(int voice, std::int32_t word) {
    if (word < 0) return "unset";
    const auto w = static_cast<std::uint16_t>(word);
    return "period " + std::to_string(kyr::wordPeriod(voice, w)) + ", level " + std::to_string(kyr::wordLevel(voice, w));
}

// The voice's word after each stream frame, module frame by module frame:
// module frame k + 1 plays what stream frame k leaves, as a channel does.
class ExpectedVoice {
public:
    ExpectedVoice(const KyrStream& stream, int voice)
        : stream_(stream), voice_(voice), chip_(kyr::voiceRegisters(voice).chip) {
        image_.fill(kyr::NEVER_WRITTEN);
    }
    std::int64_t moduleFrames() const { return stream_.frameCount + 1; }

    // The frame's loop mark and word (-1 before the voice's first write).
    bool next(bool& loopMark, std::int32_t& word) {
        // Module frame 1 always carries the default loop mark that stands before stream frame 0,
        // and a loop point in stream frame k puts a mark on module frame k + 1.
        if (module_ > stream_.frameCount) return false;
        loopMark = module_ == 1;
        if (module_ > 0) {
            // The empty frames of a run leave the word as it was.
            if (emptyLeft_ > 0) {
                --emptyLeft_;
            } else {
                const StreamFrame& frame = stream_.frames[nextFrame_++];
                emptyLeft_ = frame.emptyAfter;
                loopMark = loopMark || frame.loopPoint;
                for (const kyr::ChipWrite& w : stream_.frameWrites(frame)) {
                    // Only the voice's own registers update the image; every other write is
                    // ignored.
                    if (!kyr::isVoiceRegister(w.chip, w.reg, voice_)) continue;
                    image_[w.reg] = w.value;
                    written_ = true;
                }
            }
        }
        // The word is built from the whole register image, so writing just one of its registers
        // still gives a full word.
        word = written_ ? kyr::voiceWordOf(image_, voice_) : -1;
        ++module_;
        return true;
    }

private:
    const KyrStream& stream_;
    int voice_;
    int chip_;
    std::array<std::int32_t, kyr::REGISTER_COUNT> image_{};
    bool written_ = false;
    std::size_t nextFrame_ = 0;
    std::int32_t emptyLeft_ = 0;
    std::int64_t module_ = 0;
};

ChannelCheck checkVoice(const KyrStream& stream, const ModuleFile& module, int voice) {
    ChannelCheck check;
    ExpectedVoice expected(stream, voice);
    bool wantMark = false;
    std::int32_t want = -1;
    auto differ = [&](std::int64_t frame, std::string item, std::string expectedText, std::string foundText) {
        Difference d;
        d.voice = voice;
        d.frame = frame;
        d.item = std::move(item);
        d.expected = std::move(expectedText);
        d.found = std::move(foundText);
        check.difference = std::move(d);
        return check;
    };
    // A slot without voice code fails only if it is one of the stream's voice slots and the stream
    // writes that voice at some point.
    if (!module.hasVoice(voice)) {
        // The compiler writes the stream's voices only; the free slots stay empty.
        if (voice >= kyr::STREAM_VOICE_COUNT) return check;
        for (std::int64_t frame = 0; expected.next(wantMark, want); ++frame) {
            if (want >= 0) return differ(frame, "word", voiceState(voice, want), "no voice code");
        }
        return check;
    }
    const std::string allFrames = std::to_string(expected.moduleFrames()) + " frames";
    VoiceReplay replay(module.voiceCode(voice));
    VoiceFrame got;
    std::int32_t found = -1;
    for (std::int64_t frame = 0;; ++frame) {
        const bool haveWant = expected.next(wantMark, want);
        const bool haveGot = replay.next(got);
        check.frames = replay.framesReplayed();
        if (replay.error()) {
            check.error = "code position " + std::to_string(replay.error()->position) + ": " + replay.error()->message;
            return check;
        }
        if (haveGot) check.loopMarks += got.loopMarks;
        if (!haveWant && !haveGot) {
            check.loopMarks += replay.trailingLoopMarks();
            if (replay.trailingLoopMarks() > 0) return differ(frame, "loop mark", "none", "loop mark before the end mark");
            return check;
        }
        if (!haveGot) return differ(frame, "frames", allFrames, "end mark after " + std::to_string(frame) + " frames");
        if (!haveWant) return differ(frame, "frames", allFrames, "more frames");
        const int wantMarks = wantMark ? 1 : 0;
        if (got.loopMarks != wantMarks) return differ(frame, "loop mark", loopMarks(wantMarks), loopMarks(got.loopMarks));
        // found keeps the last word, so a frame without a word must still match the stream's
        // current word.
        if (got.word) found = *got.word;
        if (found != want) return differ(frame, "word", voiceState(voice, want), voiceState(voice, found));
    }
}

// Example: the bytes A 0 B give "A", "B" (unterminated), and an empty string between two
// terminators shows as "".
std::string quotedStrings(std::span<const std::uint8_t> area) {
    std::string text;
    std::string current;
    for (const std::uint8_t b : area) {
        if (b != 0) {
            current += static_cast<char>(b);
            continue;
        }
        text += (text.empty() ? "\"" : ", \"") + current + "\"";
        current.clear();
    }
    if (!current.empty()) text += (text.empty() ? "\"" : ", \"") + current + "\" (unterminated)";
    return text;
}

}  // namespace

// Notes never fail a report; only errors and channel or voice problems do.
bool VerifyReport::ok() const { return firstProblem().empty(); }

// Channels come before voices, and within one channel or voice an error comes before a difference.
std::string VerifyReport::firstProblem() const {
    if (!errors.empty()) return errors.front();
    for (std::size_t c = 0; c < channels.size(); ++c) {
        if (channels[c].error) return "channel " + std::to_string(c) + ": " + *channels[c].error;
        if (channels[c].difference) return formatDifference(*channels[c].difference);
    }
    for (std::size_t v = 0; v < voices.size(); ++v) {
        if (voices[v].error) return "voice " + std::string(kyr::voiceName(static_cast<int>(v))) + ": " + *voices[v].error;
        if (voices[v].difference) return formatDifference(*voices[v].difference);
    }
    return {};
}

std::string formatDifference(const Difference& d) {
    const std::string part =
        d.voice >= 0 ? "voice " + std::string(kyr::voiceName(d.voice)) : "channel " + std::to_string(d.channel);
    std::string text = part + ", frame " + std::to_string(d.frame) + ": " + d.item +
                       ": expected " + d.expected + ", found " + d.found;
    if (!d.note.empty()) text += " (" + d.note + ")";
    return text;
}

VerifyReport verifyModule(std::span<const std::uint8_t> moduleBytes, std::span<const std::uint8_t> streamBytes,
                          kyr::KeyRules keyRules) {
    VerifyReport report;
    const KyrStream stream = readStream(streamBytes);
    const ModuleFile module = readModule(moduleBytes);
    report.streamFrames = stream.frameCount;
    report.errors = module.errors;
    report.notes = module.notes;
    // readModule only notes a broken extension, but this check counts it as an error.
    if (module.extension.error != kyr::ExtensionError::absent && !module.extension.present()) {
        report.errors.push_back(std::string(kyr::extensionErrorMessage(module.extension.error)));
    }
    // A module with errors is not replayed, so channelsChecked stays false.
    if (!module.ok()) return report;

    if (stream.header.status == kyr::HeaderStatus::unterminated) {
        report.notes.push_back("the stream header runs to the end of the stream; header strings not compared");
    } else {
        // The areas are compared byte for byte, terminators included, so they must also match in
        // length.
        const auto want = kyr::headerStringArea(streamBytes, stream.header);
        const auto got = module.headerStringArea();
        if (!std::equal(want.begin(), want.end(), got.begin(), got.end())) {
            report.errors.push_back("header strings: expected " + quotedStrings(want) + ", found " +
                                    quotedStrings(got));
        }
    }
    // Every channel is checked even after one fails, so the report holds each channel's first
    // difference.
    for (int c = 0; c < kyr::CHANNEL_COUNT; ++c) {
        report.channels[static_cast<std::size_t>(c)] = checkChannel(stream, module, c, keyRules);
    }
    report.channelsChecked = true;
    if (module.extension.present()) {
        for (int v = 0; v < kyr::VOICE_SLOTS; ++v) {
            // voicePresent records which slots have code; checkVoice also checks the slots that
            // have none.
            report.voicePresent[static_cast<std::size_t>(v)] = module.hasVoice(v);
            // The stream plays only the first four slots; a later one must hold no word either.
            report.voices[static_cast<std::size_t>(v)] = checkVoice(stream, module, v);
        }
        report.voicesChecked = true;
    }
    return report;
}

}  // namespace kyrplayer
