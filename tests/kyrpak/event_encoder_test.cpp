/*
 * Tests pass 1 (compileChannelEvents), which turns a register-write stream into one channel's
 * frame code, and pass 2 (slidePass), which folds frequency-only ops into one-byte slides.
 * Hand-traced cases pin exact bytes for waits, loop marks, the one-frame lag with early envelope
 * writes, frequency pairs, key fields and ops whose pair count would overflow. replay decodes pass
 * 1's code back into op bytes, frames, key counts and a register image, and reports the first
 * malformed spot as a fault. generateStream builds seeded random streams along with a model of
 * what each channel must end up with. The property tests compare that model with the replay, then
 * check that expandSlides turns pass 2's output back into pass 1's code byte for byte.
 */
#include "kyrpak/event_encoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kyr/channel_code.hpp"
#include "kyrpak/passes.hpp"
#include "test_support.hpp"

namespace {

using namespace kyrpak;
using namespace kyr;
using kyrtest::bytes;
using kyrtest::Bytes;
using kyrtest::hex;

// Everything one pass 1 run yields: the code, the counters it filled and whatever it printed to
// the console.
struct Compiled {
    Bytes code;
    Statistics stats;
    std::string console;
};

// Each call gets fresh Statistics and a fresh StringConsole, so counters and messages from one
// channel's run never carry into the next.
Compiled compile(const Bytes& stream, int channelIndex) {
    Compiled c;
    StringConsole console;
    c.code = compileChannelEvents(stream, channelIndex, c.stats, console);
    c.console = console.out;
    return c;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// What a player makes of pass 1's code: the ops by their first bytes, the
// frames they stand for, and the last value each register was given.
struct Replay {
    // First byte of every op in order, marks included, so tests can compare op shapes without
    // their pair bytes.
    std::vector<std::uint8_t> ops;
    // Register number to the last value any op gave it; an op's frequency flag writes both halves
    // at once.
    std::map<int, int> image;
    // One per frame op and 256 - b per wait byte b; the loop and end marks add none.
    long long frames = 0;
    int loopMarks = 0;
    int keyOnOps = 0;
    int keyOffOps = 0;
    std::string fault;  // empty when the code is a well-formed pass 1 code
};

// Walks the code op by op and stops at the first fault; chan is the chip-local channel 0..2 whose
// registers the pairs may name.
Replay replay(const Bytes& code, int chan) {
    Replay r;
    std::size_t pos = 0;
    while (pos < code.size() && r.fault.empty()) {
        const std::uint8_t b = code[pos];
        // opLength decides how far each op reaches; for a frame op the expected codes show the
        // pair count in bits 1 to 5, so 0x04 is the op byte plus two pairs, five bytes in all.
        const std::size_t length = static_cast<std::size_t>(opLength(b));
        r.ops.push_back(b);
        // An op that runs past the code is still recorded in ops before the fault, so the op list
        // shows where the code broke.
        if (pos + length > code.size()) {
            r.fault = "op cut off at " + std::to_string(pos);
            break;
        }
        // The end mark is legal only as the very last byte; an earlier one is a fault even if the
        // ops after it are well formed.
        if (b == OP_END_MARK) {
            if (pos + 1 != code.size()) r.fault = "end mark before the end at " + std::to_string(pos);
        } else if (b == OP_LOOP_MARK) {
            ++r.loopMarks;
        } else if (b >= OP_WAIT_MAX && b != OP_SHORT_REFERENCE) {
            r.frames += 256 - b;
        } else if (b >= OP_LONG_REFERENCE) {
            // References at or above OP_LONG_REFERENCE count as faults here: pass 1's code may
            // hold only frame ops, waits and the two marks.
            r.fault = "op " + std::to_string(b) + " that pass 1 never writes at " + std::to_string(pos);
        } else {
            ++r.frames;
            // The top two bits are the key field: 0x80 counts a key-on, 0x40 a key-off; 0x00 and
            // 0xC0 count as neither.
            const int key = b >> 6;
            if (key == 2) ++r.keyOnOps;
            if (key == 1) ++r.keyOffOps;
            std::size_t at = pos + 1;
            // Bit 0 flags a frequency pair right after the op byte, high half first; it is stored
            // before the ordinary pairs that follow.
            if ((b & 1) != 0) {
                r.image[FREQUENCY_HIGH_BASE + chan] = code[at];
                r.image[FREQUENCY_LOW_BASE + chan] = code[at + 1];
                at += 2;
            }
            // Pairs must name this channel's registers other than the frequency halves, in
            // strictly rising order, so a repeated or falling register number is a fault.
            int previous = -1;
            for (; at < pos + length; at += 2) {
                const int reg = code[at];
                if (!isChannelRegister(reg, chan) || reg == FREQUENCY_HIGH_BASE + chan ||
                    reg == FREQUENCY_LOW_BASE + chan || reg <= previous) {
                    r.fault = "bad pair register " + std::to_string(reg) + " at " + std::to_string(at);
                }
                previous = reg;
                r.image[reg] = code[at + 1];
            }
        }
        pos += length;
    }
    // Code that ends cleanly but without the end mark as its last byte, empty code included, is
    // reported here.
    if (r.fault.empty() && (code.empty() || code.back() != OP_END_MARK)) r.fault = "no end mark";
    return r;
}

// Channel 0 gets frame 0's frequency pair (0xA4 high, 0xA0 low) and frame 1's early envelope write
// 0x80 in op 03 (frequency flag plus one pair). Frame 1's key-on follows as the bare op 80, and FE
// covers the last two of the four frames that three 0xFF ends make. maxRegsWritten is 3: two
// frequency halves plus 0x80.
TEST(EventEncoder, WorkedExample) {
    const Bytes stream =
        bytes({0xA4, 0x22, 0xA0, 0x69, 0xFF, 0x80, 0x1F, 0x28, 0xF0, 0xFF, 0xFF, 0xFB});

    const Compiled c0 = compile(stream, 0);
    EXPECT_EQ(hex(c0.code), "00 7E 03 22 69 80 1F 80 FE 7F");
    EXPECT_EQ(c0.stats.keyOns, 1);
    EXPECT_EQ(c0.stats.keyOffs, 0);
    EXPECT_EQ(c0.stats.freqWrites, 1);
    EXPECT_EQ(c0.stats.regWrites, 1);
    EXPECT_EQ(c0.stats.tlWrites, 0);
    EXPECT_EQ(c0.stats.maxRegsWritten, 3);
    EXPECT_EQ(c0.console, "");

    // Channel 1 has no writes of its own, so all four frames become one wait FC (256 - 0xFC = 4).
    const Compiled c1 = compile(stream, 1);
    EXPECT_EQ(hex(c1.code), "00 7E FC 7F");
    EXPECT_EQ(c1.stats.keyOns, 0);
    EXPECT_EQ(c1.stats.freqWrites, 0);
    EXPECT_EQ(c1.stats.regWrites, 0);
    EXPECT_EQ(c1.stats.maxRegsWritten, 0);
}

TEST(EventEncoder, EmptyFramesBecomeWaits) {
    // m frame ends give m + 1 frames; with the frame the end of the input
    // closes and the final encoding, m + 1 empty frames follow the mark.
    const struct {
        int frameEnds;
        const char* code;
    } cases[] = {
        {0, "00 7E 00 7F"},          {1, "00 7E FE 7F"},          {30, "00 7E E1 7F"},
        {31, "00 7E E0 7F"},         {32, "00 7E E0 00 7F"},      {63, "00 7E E0 E0 7F"},
        {64, "00 7E E0 E0 00 7F"},   {65, "00 7E E0 E0 FE 7F"},
    };
    for (const auto& c : cases) {
        // Each case is a run of bare 0xFF ends. With 32 ends, 33 frames follow the mark: one E0 of
        // 32 and an empty op 00. In these cases a lone leftover frame is written as 00 rather than
        // as a wait of one.
        EXPECT_EQ(hex(compile(Bytes(static_cast<std::size_t>(c.frameEnds), 0xFF), 0).code), c.code)
            << c.frameEnds << " frame ends";
    }
    // 0xFE n stands for n + 3 frame ends.
    EXPECT_EQ(hex(compile(bytes({0xFE, 0x1C}), 0).code), "00 7E E0 7F");
    // FE FF stands for 255 + 3 = 258 frame ends and the second FF adds one. 259 ends give 260
    // frames: eight E0 waits of 32 and FC for the last 4.
    EXPECT_EQ(hex(compile(bytes({0xFE, 0xFF, 0xFF}), 0).code), "00 7E E0 E0 E0 E0 E0 E0 E0 E0 FC 7F");
}

TEST(EventEncoder, OutputLagsOneFrameButEnvelopeGoesEarly) {
    // Four frame ends make five frames: ops 04, 00 and 84 stand for one each and FE for the last
    // two. Each envelope write joins the op that carries the previous frame's staged writes.
    const Bytes stream = bytes({
        0x30, 0x11, 0xFF,              // frame 0: staged, goes out with frame 1
        0x50, 0x22, 0xFF,              // frame 1: envelope register, goes out early beside it
        0x30, 0x33, 0x28, 0xF0, 0xFF,  // frame 2: key-on and a register, both a frame late
        0x58, 0x44, 0xFF,              // frame 3: envelope register joins frame 2's op
    });
    EXPECT_EQ(hex(compile(stream, 0).code), "00 7E 04 30 11 50 22 00 84 30 33 58 44 FE 7F");
}

TEST(EventEncoder, LoopPoints) {
    const struct {
        const char* name;
        Bytes stream;
        const char* code;
    } cases[] = {
        {"in frame 0: no second mark", bytes({0xFA, 0x30, 0x01, 0xFF}), "00 7E 02 30 01 00 7F"},
        {"later: after the pending waits, before the frame's content",
         bytes({0xFF, 0xFF, 0xFA, 0x30, 0x01, 0xFF}), "00 7E FE 7E 02 30 01 00 7F"},
        {"envelope at the loop frame waits behind the mark, newer value wins",
         bytes({0xFF, 0xFA, 0x50, 0x01, 0xFF, 0x50, 0x02, 0xFF}), "00 7E 00 7E 02 50 02 FE 7F"},
        {"two loop codes in one frame: one mark", bytes({0xFF, 0xFA, 0xFA, 0xFF}), "00 7E 00 7E FE 7F"},
    };
    // Every expected code opens with 00 7E, and that mark serves a loop at frame 0. Only a 0xFA in
    // a later frame adds a mark, placed before the op for that frame's content.
    for (const auto& c : cases) EXPECT_EQ(hex(compile(c.stream, 0).code), c.code) << c.name;
}

TEST(EventEncoder, StreamEndCodeChangesNothing) {
    const Bytes plain = bytes({0x30, 0x01, 0xFF, 0x34, 0x02, 0x28, 0xF0, 0xFF, 0xA0, 0x10, 0xFF});
    Bytes withEnds = plain;
    // Inserting from the highest index down keeps each index pointing into plain. 0xFB lands
    // before the first byte, right after the first frame end, and between two pairs of the second
    // frame.
    withEnds.insert(withEnds.begin() + 5, 0xFB);
    withEnds.insert(withEnds.begin() + 3, 0xFB);
    withEnds.insert(withEnds.begin(), 0xFB);
    EXPECT_EQ(hex(compile(withEnds, 0).code), hex(compile(plain, 0).code));
}

TEST(EventEncoder, OnlyTheChannelsOwnRegistersEnterItsCode) {
    // SSG registers of both chips (0x00, 0x04, 0x08, 0x0C have the low bits of
    // channel 0), chip 1's 0x30, and chip 0's 0x31 of channel 1.
    const Bytes stream = bytes({0x00, 0x10, 0x04, 0x11, 0x08, 0x12, 0x0C, 0x13, 0xFD, 0x04, 0x14, 0x30,
                                0x01, 0xFF, 0x31, 0x03, 0xFF});
    // Chip selection falls back to chip 0 at each frame end. So 0x31 in the second frame counts
    // for channel 1, not channel 4, and chip 1's 0x30 counts for channel 3 only. Channel 0 keeps
    // nothing but a wait FD for its three frames.
    EXPECT_EQ(hex(compile(stream, 0).code), "00 7E FD 7F");
    EXPECT_EQ(hex(compile(stream, 1).code), "00 7E 00 02 31 03 00 7F");
    EXPECT_EQ(hex(compile(stream, 3).code), "00 7E 02 30 01 FE 7F");
    EXPECT_EQ(hex(compile(stream, 4).code), "00 7E FD 7F");
}

TEST(EventEncoder, FrequencyPairTravelsWhole) {
    // Channel 2's pair is 0xA6/0xA2. A low byte alone brings the high byte
    // along, 0xFF while it was never written; a high byte alone brings the low.
    const Compiled c = compile(bytes({0xA2, 0x10, 0xFF, 0xFF, 0xA6, 0x22, 0xFF, 0xA2, 0x11, 0xFF}), 2);
    // In order: frame 0's low half 10 goes out with high FF; the empty frame 1 is 00; frame 2's
    // high 22 brings the stored low 10; frame 3's low 11 brings the stored high 22. The last 00 is
    // the frame the input end closes.
    EXPECT_EQ(hex(c.code), "00 7E 01 FF 10 00 01 22 10 01 22 11 00 7F");
    EXPECT_EQ(c.stats.freqWrites, 3);
    EXPECT_EQ(c.stats.regWrites, 0);
    EXPECT_EQ(c.stats.maxRegsWritten, 2);
}

TEST(EventEncoder, RegisterWrittenTwiceGoesOutOnceWithTheLastValue) {
    const Compiled c = compile(bytes({0x30, 0x01, 0x30, 0x02, 0xFF}), 0);
    // Only the last value written to 0x30 survives, and regWrites counts the register once.
    EXPECT_EQ(hex(c.code), "00 7E 02 30 02 00 7F");
    EXPECT_EQ(c.stats.regWrites, 1);
}

TEST(EventEncoder, KeyFieldAndCounters) {
    const struct {
        const char* name;
        Bytes frame;
        int op;
        int keyOns;
        int keyOffs;
        int regWrites;
        int tlWrites;
    } cases[] = {
        {"key-on", bytes({0x28, 0xF0}), 0x80, 1, 0, 0, 0},
        {"key-off then key-on", bytes({0x28, 0x00, 0x28, 0xF0}), 0x80, 1, 0, 0, 0},
        // The chip ends the frame keyed off: no note to hold.
        {"key-on then key-off", bytes({0x28, 0xF0, 0x28, 0x00}), 0x40, 0, 1, 0, 0},
        {"key-on, key-off, key-on", bytes({0x28, 0xF0, 0x28, 0x00, 0x28, 0xF0}), 0x80, 1, 0, 0, 0},
        {"key-off", bytes({0x28, 0x00}), 0x40, 0, 1, 0, 0},
        {"total levels", bytes({0x40, 0x01, 0x4C, 0x02, 0x30, 0x03}), 0x06, 0, 0, 3, 2},
        {"key-off with a register", bytes({0x28, 0x00, 0x34, 0x03}), 0x42, 0, 1, 1, 0},
    };
    for (const auto& c : cases) {
        Bytes stream = c.frame;
        stream.push_back(0xFF);
        const Compiled compiled = compile(stream, 0);
        SCOPED_TRACE(c.name);
        ASSERT_GE(compiled.code.size(), 5u);
        // code[2] is the first op after the leading 00 7E, here the op of the only frame. In the
        // total-levels case 0x06 is three pairs, of which 0x40 and 0x4C count as total levels;
        // 0x42 is a key-off with one pair.
        EXPECT_EQ(compiled.code[2], c.op);
        EXPECT_EQ(compiled.stats.keyOns, c.keyOns);
        EXPECT_EQ(compiled.stats.keyOffs, c.keyOffs);
        EXPECT_EQ(compiled.stats.regWrites, c.regWrites);
        EXPECT_EQ(compiled.stats.tlWrites, c.tlWrites);
    }
}

// Writes of every register of channel `chan` that a frame op can carry,
// 0x10..0x1F included when asked; each gets a value of its own.
Bytes channelRegisterWrites(int chan, bool withLowRegisters, int salt = 0) {
    Bytes out;
    // Registers come out in rising order, skipping 0x20..0x2F. For channel 0 this gives 31 pairs
    // from 0x30 and 35 from 0x10, the counts the overflow tests rely on.
    for (int r = withLowRegisters ? 0x10 : 0x30; r <= 0xB3; ++r) {
        if (r >= 0x20 && r < 0x30) continue;
        if (!isChannelRegister(r, chan) || r == FREQUENCY_LOW_BASE + chan || r == FREQUENCY_HIGH_BASE + chan) {
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(r));
        // XOR with a fixed value is one-to-one, so every register gets its own value and a pair
        // landing on the wrong register shows in the image; salt shifts all values at once.
        out.push_back(static_cast<std::uint8_t>(r ^ 0x5A ^ salt));
    }
    return out;
}

TEST(EventEncoder, OverfullOpsKeepPairsBackForTheNextOp) {
    const Bytes keyOff = bytes({0x28, 0x00});
    const Bytes keyOn = bytes({0x28, 0xF0});
    const Bytes frequency = bytes({0xA4, 0x12, 0xA0, 0x34});
    const Bytes none;
    const struct {
        const char* name;
        Bytes extra;
        bool lowRegisters;
        std::vector<std::uint8_t> ops;  // first bytes of all ops
        int maxRegsWritten;
    } cases[] = {
        {"31 pairs and key-off would be the loop mark", keyOff, false, {0x00, 0x7E, 0x7C, 0x02, 0x7F}, 30},
        {"with frequency, the end mark", concat({keyOff, frequency}), false, {0x00, 0x7E, 0x7D, 0x02, 0x7F}, 32},
        {"key-on and frequency, the long reference", concat({keyOn, frequency}), false,
         {0x00, 0x7E, 0xBD, 0x02, 0x7F}, 32},
        {"key-on without frequency fits", keyOn, false, {0x00, 0x7E, 0xBE, 0x00, 0x7F}, 31},
        {"no key with frequency fits", frequency, false, {0x00, 0x7E, 0x3F, 0x00, 0x7F}, 33},
        {"35 pairs", none, true, {0x00, 0x7E, 0x3E, 0x08, 0x7F}, 31},
        {"35 pairs, key-off and frequency", concat({keyOff, frequency}), true, {0x00, 0x7E, 0x7D, 0x0A, 0x7F}, 32},
    };
    // 31 pairs make 0x3E plus key bits and frequency flag. With a key-off that is 0x7E, the loop
    // mark; with key-off and frequency, 0x7F, the end mark; with key-on and frequency, 0xBF, the
    // long reference. So in those cases 30 go and one waits for the next op (0x02). 35 pairs leave
    // 4 behind (0x08), or 5 (0x0A) when only 30 fit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes writes = channelRegisterWrites(0, c.lowRegisters);
        const Bytes stream = concat({writes, c.extra, bytes({0xFF})});
        const Compiled compiled = compile(stream, 0);
        const Replay r = replay(compiled.code, 0);
        ASSERT_EQ(r.fault, "");
        EXPECT_EQ(hex(Bytes(r.ops.begin(), r.ops.end())), hex(Bytes(c.ops.begin(), c.ops.end())));
        // Every written register must reach the image with its own value, whichever op carried it.
        for (std::size_t i = 0; i < writes.size(); i += 2) {
            EXPECT_EQ(r.image.at(writes[i]), writes[i + 1]) << "register " << int(writes[i]);
        }
        EXPECT_EQ(compiled.stats.regWrites, static_cast<int>(writes.size() / 2));
        // maxRegsWritten counts the frequency halves too: 30 pairs plus 2 halves is 32, 31 plus 2
        // is 33.
        EXPECT_EQ(compiled.stats.maxRegsWritten, c.maxRegsWritten);
    }
}

TEST(EventEncoder, KeptBackPairTakesANewerValue) {
    const Bytes stream = concat({channelRegisterWrites(0, false), bytes({0x28, 0x00, 0xFF, 0xB0, 0x99, 0xFF})});
    const Compiled compiled = compile(stream, 0);
    const Replay r = replay(compiled.code, 0);
    ASSERT_EQ(r.fault, "");
    // 31 pairs and a key-off leave the highest register, 0xB0, for the next op. Frame 1's write of
    // 0x99 replaces the kept value, so one pair 02 B0 99 goes out and regWrites stays 31.
    EXPECT_EQ(hex(Bytes(r.ops.begin(), r.ops.end())), "00 7E 7C 02 00 7F");
    EXPECT_EQ(hex(Bytes(compiled.code.end() - 5, compiled.code.end())), "02 B0 99 00 7F");
    EXPECT_EQ(compiled.stats.regWrites, 31);
}

TEST(EventEncoder, PairsKeptBackAtTheEndOfTheInputStillGoOut) {
    // 35 pairs in the frame the input ends: the final op keeps 4 back, and
    // one more op carries them before the end mark.
    const Bytes writes = channelRegisterWrites(0, true);
    const Compiled compiled = compile(writes, 0);
    const Replay r = replay(compiled.code, 0);
    ASSERT_EQ(r.fault, "");
    EXPECT_EQ(hex(Bytes(r.ops.begin(), r.ops.end())), "00 7E 3E 08 7F");
    // The pairs kept back are the four highest registers, the last eight bytes of writes, in the
    // order written.
    EXPECT_EQ(hex(Bytes(compiled.code.end() - 10, compiled.code.end())),
              hex(concat({bytes({0x08}), Bytes(writes.end() - 8, writes.end()), bytes({0x7F})})));
}

TEST(EventEncoder, EnvelopeStaysBackWhenTheOpWouldOverflow) {
    Bytes envelope;
    for (int r = ENVELOPE_FIRST; r <= ENVELOPE_LAST; r += 4) envelope.insert(envelope.end(), {std::uint8_t(r), 0x77});
    Bytes others;  // every non-envelope register of channel 0
    const Bytes all = channelRegisterWrites(0, true);
    for (std::size_t i = 0; i < all.size(); i += 2) {
        if (all[i] < ENVELOPE_FIRST || all[i] > ENVELOPE_LAST) others.insert(others.end(), {all[i], all[i + 1]});
    }
    const Bytes fifteenOthers(others.begin() + 8, others.end());  // without 0x10..0x1C
    ASSERT_EQ(others.size(), 38u);
    ASSERT_EQ(envelope.size(), 32u);

    // 19 staged + 16 early would be 35 pairs: the envelope waits for the next op.
    const Compiled late = compile(concat({others, bytes({0xFF}), envelope, bytes({0xFF})}), 0);
    const Replay lateReplay = replay(late.code, 0);
    ASSERT_EQ(lateReplay.fault, "");
    // 0x26 is the 19 other pairs, 0x20 the 16 envelope pairs one op later, and 00 the frame the
    // input end closes.
    EXPECT_EQ(hex(Bytes(lateReplay.ops.begin(), lateReplay.ops.end())), "00 7E 26 20 00 7F");
    EXPECT_EQ(lateReplay.image.at(0x8C), 0x77);

    // 15 + 16 = 31 pairs fit: the envelope goes early.
    const Compiled early = compile(concat({fifteenOthers, bytes({0xFF}), envelope, bytes({0xFF})}), 0);
    const Replay earlyReplay = replay(early.code, 0);
    ASSERT_EQ(earlyReplay.fault, "");
    // 0x3E carries 15 staged and 16 early pairs; FE covers the two frames left.
    EXPECT_EQ(hex(Bytes(earlyReplay.ops.begin(), earlyReplay.ops.end())), "00 7E 3E FE 7F");
}

// ---- Generated streams: pass 1 and pass 2 over seeded random input ----

// A random stream with what a player of each channel must end up with.
struct GeneratedStream {
    Bytes bytes;
    long long frames = 0;                      // frames the reader returns
    std::map<int, int> finalValue[2];          // chip -> register -> last value
    // Frames in which the channel ends keyed on, the model for the keyOns counter.
    int keyOnFrames[CHANNEL_COUNT] = {};
    // Frames with a key-off and no key-on left standing, the model for the keyOffs counter.
    int keyOffOnlyFrames[CHANNEL_COUNT] = {};
    // Frames after frame 0 holding at least one 0xFA; each should add one loop mark.
    int loopFramesAfterFirst = 0;
};

GeneratedStream generateStream(std::mt19937& rng) {
    // Draws a value in 0..n-1 from the shared engine, so the whole stream and its model follow
    // from the seed.
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    static const int valuePool[] = {0x00, 0x01, 0x02, 0x10, 0x11, 0x7F, 0x80, 0xFF};
    GeneratedStream g;
    const int frameCount = 1 + pick(60);
    for (int f = 0; f < frameCount; ++f) {
        const bool last = f == frameCount - 1;
        // Chip selection restarts at chip 0 in each frame, matching the compiler's output in
        // OnlyTheChannelsOwnRegistersEnterItsCode.
        int chip = 0;
        bool keyOn[CHANNEL_COUNT] = {};
        bool keyOff[CHANNEL_COUNT] = {};
        int lastMask[CHANNEL_COUNT];  // of the frame's last key write; -1: none
        std::fill(std::begin(lastMask), std::end(lastMask), -1);
        bool loop = false;
        // Every register write also updates the model's last value for the current chip.
        auto write = [&](int reg, int value) {
            g.bytes.push_back(static_cast<std::uint8_t>(reg));
            g.bytes.push_back(static_cast<std::uint8_t>(value));
            g.finalValue[chip][reg] = value;
        };
        auto randomRegister = [&] {
            for (;;) {
                // Draws from 0x00..0xB3 and retries on 0x20..0x2F, so the key register 0x28 comes
                // only from key items.
                const int r = pick(0xB4);
                if (r < 0x20 || r >= 0x30) return r;
            }
        };
        if (pick(10) == 0) {  // a dense frame: nearly every register of a chip
            chip = pick(2);
            if (chip == 1) g.bytes.push_back(0xFD);
            for (int r = 0x10; r <= 0xB3; ++r) {
                // Each register is written with a chance of 7 in 8.
                if ((r < 0x20 || r >= 0x30) && pick(8) != 0) write(r, valuePool[pick(8)]);
            }
        }
        const int items = pick(12);
        for (int i = 0; i < items; ++i) {
            // Out of 40 draws: 26 register writes, 6 key writes, 4 chip switches, one loop code,
            // one stream end code and two lone bytes from the invalid set.
            const int kind = pick(40);
            if (kind < 26) {
                write(randomRegister(), valuePool[pick(8)]);
            } else if (kind < 32) {
                static const int masks[] = {0x0, 0xF, 0xF, 0x0, 0x5};
                // Masks 0x0 and 0xF each come twice, so key-offs and key-ons are common; 0x5 is
                // neither and sets neither flag.
                const int value = (masks[pick(5)] << 4) | pick(16);
                g.bytes.insert(g.bytes.end(), {0x28, static_cast<std::uint8_t>(value)});
                // The channel is value & 3 within the current chip; 3 names no channel and stays
                // out of the model.
                const int chan = value & 3;
                if (chan < 3) {
                    if ((value >> 4) == 0xF) keyOn[chip * 3 + chan] = true;
                    if ((value >> 4) == 0x0) keyOff[chip * 3 + chan] = true;
                    lastMask[chip * 3 + chan] = value >> 4;
                }
            } else if (kind < 36) {
                chip = pick(2);
                g.bytes.push_back(chip == 1 ? 0xFD : 0xFC);
            } else if (kind == 36) {
                g.bytes.push_back(0xFA);
                loop = true;
            } else if (kind == 37) {
                g.bytes.push_back(0xFB);
            } else {
                static const int invalid[] = {0x20, 0x2B, 0xB4, 0xF9};
                g.bytes.push_back(static_cast<std::uint8_t>(invalid[pick(4)]));
            }
        }
        // A loop in frame 0 adds no mark, since the code opens with one; several 0xFA in a frame
        // count once.
        if (loop && g.frames > 0) ++g.loopFramesAfterFirst;
        for (int c = 0; c < CHANNEL_COUNT; ++c) {
            // A frame whose last key write keys the channel off gives a key-off only.
            if (lastMask[c] == 0) keyOn[c] = false;
            if (keyOn[c]) ++g.keyOnFrames[c];
            else if (keyOff[c]) ++g.keyOffOnlyFrames[c];
        }
        if (!last) {
            if (pick(8) == 0) {
                // One in four of these waits has a count of 0..255, the rest 0..2; 0xFE n stands
                // for n + 3 frame ends.
                const int n = pick(4) == 0 ? pick(256) : pick(3);
                g.bytes.insert(g.bytes.end(), {0xFE, static_cast<std::uint8_t>(n)});
                g.frames += n + 3;
            } else {
                g.bytes.push_back(0xFF);
                g.frames += 1;
            }
            continue;
        }
        // The last frame ends with the input: cleanly, after a frame end,
        // inside a pair or right behind 0xFE.
        switch (pick(5)) {
            case 0: g.bytes.push_back(0xFF); g.frames += 1; break;
            case 1: g.bytes.push_back(static_cast<std::uint8_t>(randomRegister())); break;
            case 2: g.bytes.push_back(0x28); break;
            case 3: g.bytes.push_back(0xFE); break;
            default: break;
        }
        // The frame the input end closes counts as one more, so a trailing 0xFF gives two.
        g.frames += 1;
    }
    return g;
}

// Pass 2's code with every slide byte written back as the op 0x01 it replaced.
Bytes expandSlides(const Bytes& code) {
    Bytes out;
    // hi and lo follow the frequency of the latest op that carried one; each slide advances lo by
    // its offset from OP_SLIDE_BASE, wrapping at 256, and keeps hi.
    int hi = -1;
    int lo = -1;
    for (std::size_t pos = 0; pos < code.size();) {
        const std::uint8_t b = code[pos];
        // 0xC0..0xDF, except the repeat block, are one-byte slides, each written back as a
        // three-byte frequency-only op; that is why pass 2 saves 2 bytes per slide.
        if (b >= 0xC0 && b <= 0xDF && b != OP_REPEAT_BLOCK) {
            lo = (lo + b - OP_SLIDE_BASE) & 0xFF;
            out.insert(out.end(), {OP_FREQUENCY_ONLY, static_cast<std::uint8_t>(hi), static_cast<std::uint8_t>(lo)});
            ++pos;
            continue;
        }
        // The length is clamped to the bytes left, so a truncated op is copied as it stands rather
        // than read past the end.
        const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(opLength(b)), code.size() - pos);
        // Only frame ops with the frequency flag and both bytes present update hi and lo; the
        // marks are excluded because the end mark has bit 0 set too.
        if (b < OP_LONG_REFERENCE && b != OP_LOOP_MARK && b != OP_END_MARK && (b & 1) != 0 && length >= 3) {
            hi = code[pos + 1];
            lo = code[pos + 2];
        }
        out.insert(out.end(), code.begin() + static_cast<std::ptrdiff_t>(pos),
                   code.begin() + static_cast<std::ptrdiff_t>(pos + length));
        pos += length;
    }
    return out;
}

TEST(PassOneAndTwoProperty, GeneratedStreams) {
    // A fixed seed makes every round, and the trace naming it, reproducible.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 300; ++round) {
        const GeneratedStream g = generateStream(rng);
        for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
            SCOPED_TRACE("round " + std::to_string(round) + ", channel " + std::to_string(channel));
            const int chip = channel / 3;
            const int chan = channel % 3;
            const Compiled c = compile(g.bytes, channel);
            // replay takes the chip-local channel, since pairs name registers by their channel
            // within the chip.
            const Replay r = replay(c.code, chan);
            ASSERT_EQ(r.fault, "") << hex(c.code);

            // The 1 is the mark that opens every code.
            EXPECT_EQ(r.loopMarks, 1 + g.loopFramesAfterFirst);
            // One leading empty frame; an op kept back at the end may add one.
            EXPECT_GE(r.frames, g.frames + 1);
            EXPECT_LE(r.frames, g.frames + 2);
            // Key counters must agree both with the generator's model and with the key fields
            // replay found in the ops.
            EXPECT_EQ(c.stats.keyOns, g.keyOnFrames[channel]);
            EXPECT_EQ(c.stats.keyOffs, g.keyOffOnlyFrames[channel]);
            EXPECT_EQ(r.keyOnOps, c.stats.keyOns);
            EXPECT_EQ(r.keyOffOps, c.stats.keyOffs);

            const int freqHigh = FREQUENCY_HIGH_BASE + chan;
            const int freqLow = FREQUENCY_LOW_BASE + chan;
            const auto& written = g.finalValue[chip];
            for (int reg = 0; reg < REGISTER_COUNT; ++reg) {
                // 0x28 is skipped because key writes reach the code as the op's key field, not as
                // a pair.
                if (!isChannelRegister(reg, chan) || reg == 0x28) continue;
                const auto expected = written.find(reg);
                const auto got = r.image.find(reg);
                if (expected != written.end()) {
                    ASSERT_NE(got, r.image.end()) << "register " << reg << " never arrived";
                    EXPECT_EQ(got->second, expected->second) << "register " << reg;
                } else if ((reg == freqHigh && written.count(freqLow) != 0) ||
                           (reg == freqLow && written.count(freqHigh) != 0)) {
                    ASSERT_NE(got, r.image.end()) << "frequency register " << reg;
                    EXPECT_EQ(got->second, 0xFF) << "unwritten half of the frequency pair";
                } else {
                    // Any other register this chip never wrote must stay out of the image
                    // entirely.
                    EXPECT_EQ(got, r.image.end()) << "register " << reg << " was never written";
                }
            }

            Statistics slideStats;
            StringConsole slideConsole;
            // Pass 2 runs on pass 1's code with its own counters: each slide saves 2 bytes, and
            // expanding the slides must give back pass 1's code exactly.
            const Bytes slid = slidePass(c.code, slideStats, slideConsole);
            EXPECT_EQ(slid.size(), c.code.size() - 2 * static_cast<std::size_t>(slideStats.slides));
            EXPECT_EQ(slideStats.pass2Economy, 2 * slideStats.slides);
            EXPECT_EQ(hex(expandSlides(slid)), hex(c.code));
        }
    }
}

TEST(PassOneAndTwoProperty, ArbitraryBytes) {
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        // Streams of 0..399 random bytes. Nothing is modelled; the test only checks that pass 1's
        // code is well formed, the console never shows the past-the-end message, and pass 2 round
        // trips.
        Bytes stream(rng() % 400);
        for (auto& b : stream) b = static_cast<std::uint8_t>(rng());
        for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
            const Compiled c = compile(stream, channel);
            const Replay r = replay(c.code, channel % 3);
            ASSERT_EQ(r.fault, "") << "round " << round << ": " << hex(c.code);
            EXPECT_EQ(c.console.find("read after eof!"), std::string::npos);
            Statistics stats;
            StringConsole console;
            EXPECT_EQ(hex(expandSlides(slidePass(c.code, stats, console))), hex(c.code));
        }
    }
}

}  // namespace
