/*
 * Checks the channel code's op layer: the length of an op from its first byte, the back-pointer
 * fields of short references, long references and repeat blocks, decoding one op into an Op, the
 * op writers, and scanning a code along its op grid. Lengths are checked against a rule rebuilt
 * from the byte layout. Pointers are checked against target = position + op length + field −
 * 65536, from the encoding side and the decoding side. Because ops are walked by their lengths, a
 * 0x7F that is an operand byte is not read as an end mark here.
 */
#include "kyr/channel_code.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

namespace {

using namespace kyr;

// Length of each op kind, worked out from its layout rather than the length rule.
int expectedLength(int b) {
    if (b == 0x7E || b == 0x7F) return 1;                     // loop and end mark
    if (b == 0xBF) return 3;                                  // long reference
    // The fixed kinds must be tested before the range test below, since 0xD0 and 0xFF are
    // themselves at or above 0xC0.
    if (b == 0xD0) return 4;                                  // repeat block
    if (b == 0xFF) return 2;                                  // short reference
    if (b >= 0xC0) return 1;                                  // slide bytes and waits
    // For a frame op, K = b / 64 holds the key flags (0x83 has K = 2, read as key-off and key-on),
    // N counts register pairs and F adds a frequency pair; 0x03 gives 1 + 2 + 2 = 5.
    const int frequency = b % 2;                              // op byte = 64K + 2N + F
    const int pairs = (b % 64) / 2;
    return 1 + 2 * frequency + 2 * pairs;
}

// Every one of the 256 first bytes must agree with the layout rule, so a change to either side
// shows up at once.
TEST(OpLength, EveryFirstByte) {
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(opLength(static_cast<std::uint8_t>(b)), expectedLength(b)) << "byte " << b;
    }
}

TEST(OpLength, LandmarkValues) {
    const struct {
        int b;
        int length;
    } cases[] = {{0x00, 1},  {0x01, 3},  {0x02, 3}, {0x03, 5}, {0x3E, 63}, {0x3F, 65}, {0x40, 1},
                 {0x41, 3},  {0x7D, 63}, {0x7E, 1}, {0x7F, 1}, {0x80, 1},  {0xBE, 63}, {0xBF, 3},
                 {0xC0, 1},  {0xCF, 1},  {0xD0, 4}, {0xD1, 1}, {0xDF, 1},  {0xE0, 1},  {0xFE, 1},
                 {0xFF, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(opLength(static_cast<std::uint8_t>(c.b)), c.length) << "byte " << c.b;
    }
}

TEST(BackPointers, WorkedExamples) {
    // Short reference at 300 to 297: 0xFF 0xFB; its field is 0xFF00 + d.
    const std::uint8_t d = shortReferenceOperand(3);
    EXPECT_EQ(d, 0xFB);
    EXPECT_EQ(resolveTarget(300, SHORT_REFERENCE_LENGTH, static_cast<std::uint16_t>(0xFF00 + d)), 297);

    // Long reference at 1000 to 700: 0xBF 0xFE 0xD1.
    const std::uint16_t longField = offsetField(LONG_REFERENCE_LENGTH, 300);
    EXPECT_EQ(longField, 65233);
    EXPECT_EQ(longField >> 8, 0xFE);
    EXPECT_EQ(longField & 0xFF, 0xD1);
    EXPECT_EQ(resolveTarget(1000, LONG_REFERENCE_LENGTH, longField), 700);

    // Repeat block whose run starts 40 bytes before it: 0xD0 n 0xFF 0xD4.
    const std::uint16_t repeatField = offsetField(REPEAT_BLOCK_LENGTH, 40);
    EXPECT_EQ(repeatField, 0xFFD4);
    EXPECT_EQ(resolveTarget(5000, REPEAT_BLOCK_LENGTH, repeatField), 4960);
}

TEST(BackPointers, ReachLimits) {
    // Each reach is the distance whose field encodes as zero: 254 for short references, 65533 for
    // long references and 65532 for repeat blocks.
    EXPECT_EQ(shortReferenceOperand(SHORT_REFERENCE_REACH), 0);
    EXPECT_EQ(shortReferenceOperand(1), 253);
    EXPECT_EQ(resolveTarget(1000, SHORT_REFERENCE_LENGTH, 0xFF00), 1000 - 254);
    EXPECT_EQ(resolveTarget(1000, SHORT_REFERENCE_LENGTH, 0xFF00 + 253), 999);
    EXPECT_EQ(offsetField(LONG_REFERENCE_LENGTH, LONG_REFERENCE_REACH), 0);
    EXPECT_EQ(offsetField(REPEAT_BLOCK_LENGTH, REPEAT_BLOCK_REACH), 0);
    EXPECT_EQ(resolveTarget(70000, LONG_REFERENCE_LENGTH, 0), 70000 - 65533);
    EXPECT_EQ(resolveTarget(70000, REPEAT_BLOCK_LENGTH, 0), 70000 - 65532);
}

TEST(BackPointers, EncodingRoundTripsOverTheWholeReach) {
    // The position is large enough that even the longest reach stays at or above zero; ASSERT
    // stops the loop at the first mismatch.
    const long long position = 100000;
    for (int distance = 1; distance <= SHORT_REFERENCE_REACH; ++distance) {
        const auto field = static_cast<std::uint16_t>(0xFF00 + shortReferenceOperand(distance));
        ASSERT_EQ(resolveTarget(position, SHORT_REFERENCE_LENGTH, field), position - distance);
    }
    for (int distance = 1; distance <= LONG_REFERENCE_REACH; ++distance) {
        ASSERT_EQ(resolveTarget(position, LONG_REFERENCE_LENGTH, offsetField(LONG_REFERENCE_LENGTH, distance)),
                  position - distance);
    }
    for (int distance = 1; distance <= REPEAT_BLOCK_REACH; ++distance) {
        ASSERT_EQ(resolveTarget(position, REPEAT_BLOCK_LENGTH, offsetField(REPEAT_BLOCK_LENGTH, distance)),
                  position - distance);
    }
}

}  // namespace

namespace {

using kyr::Op;
using kyr::OpKind;

// The decoder's reading of each op kind, on the worked examples of the format.
TEST(DecodeOp, ReadsEveryFieldOfEachKind) {
    // 0x83: key-off and key-on, one register pair behind the frequency pair.
    const kyr::Bytes code = {0x83, 0x22, 0x69, 0x3C, 0x7F, 0xDB, 0xE0, 0xFE, 0x7E,
                             0xFF, 0xFB, 0xBF, 0xFF, 0xF0, 0xD0, 0x10, 0xFF, 0xE0, 0x7F};
    const Op frame = kyr::decodeOp(code, 0);
    EXPECT_EQ(frame.kind, OpKind::frame);
    EXPECT_TRUE(frame.keyOff && frame.keyOn && frame.frequency);
    EXPECT_EQ(frame.pairs, 1);
    EXPECT_EQ(frame.length, 5);

    // At these two bytes the wait equals 256 minus the byte.
    EXPECT_EQ(kyr::decodeOp(code, 5).step, 11);       // 0xDB
    EXPECT_EQ(kyr::decodeOp(code, 6).waitFrames, 32);  // 0xE0
    EXPECT_EQ(kyr::decodeOp(code, 7).waitFrames, 2);   // 0xFE
    EXPECT_EQ(kyr::decodeOp(code, 8).kind, OpKind::loopMark);

    const Op shortRef = kyr::decodeOp(code, 9);  // d = 0xFB: 3 back
    EXPECT_EQ(shortRef.kind, OpKind::shortReference);
    EXPECT_EQ(shortRef.offsetField, 0xFFFB);
    EXPECT_EQ(shortRef.target, 6);

    // decodeOp still reports a target before the start of the code, here 11 + 3 + 65520 − 65536 =
    // −2, and does not reject it.
    const Op longRef = kyr::decodeOp(code, 11);  // M = 0xFFF0: 16 back, before the code
    EXPECT_EQ(longRef.kind, OpKind::longReference);
    EXPECT_EQ(longRef.target, 11 + 3 + 0xFFF0 - 65536);

    const Op block = kyr::decodeOp(code, 14);
    EXPECT_EQ(block.kind, OpKind::repeatBlock);
    EXPECT_EQ(block.count, 16);
    EXPECT_EQ(block.target, 14 + 4 + 0xFFE0 - 65536);
    EXPECT_TRUE(block.isBackPointer());
    EXPECT_EQ(kyr::decodeOp(code, 18).kind, OpKind::endMark);
}

TEST(DecodeOp, AnOpCutOffByTheEndIsIncompleteAndReadsNothingBeyond) {
    const kyr::Bytes code = {0x00, 0xD0, 0x10, 0xFF};
    // The op at 1 needs 4 bytes but only 3 remain, so count and target stay zero even though the
    // count byte 0x10 is present.
    const Op block = kyr::decodeOp(code, 1);
    EXPECT_FALSE(block.complete);
    EXPECT_EQ(block.count, 0);
    EXPECT_EQ(block.target, 0);
}

TEST(FrameOpByte, FieldsRoundTripAndCollisionsDoNotFit) {
    for (int pairs = 0; pairs <= kyr::MAX_OP_PAIRS; ++pairs) {
        for (const bool frequency : {false, true}) {
            // Key 1 means key-off alone and key 2 means both flags; key-on without key-off is
            // never generated.
            for (const int key : {0, 1, 2}) {
                const bool keyOff = key > 0;
                const bool keyOn = key == 2;
                const auto b = static_cast<std::uint8_t>(kyr::frameOpByte(keyOff, keyOn, pairs, frequency));
                const bool fits = kyr::frameOpFits(keyOff, keyOn, pairs, frequency);
                // The three collisions: 0x7E and 0x7F (loop and end mark), 0xBF (long reference).
                EXPECT_EQ(fits, b != 0x7E && b != 0x7F && b != 0xBF) << int(b);
                if (!fits) continue;
                // Only the op byte is given, so the header fields must come from it alone, without
                // any operands.
                const Op op = kyr::decodeOp(std::span<const std::uint8_t>(&b, 1), 0);
                EXPECT_TRUE(kyr::isFrameOp(b));
                EXPECT_EQ(op.kind, OpKind::frame);
                EXPECT_EQ(op.pairs, pairs);
                EXPECT_EQ(op.frequency, frequency);
                EXPECT_EQ(op.keyOff, keyOff);
                EXPECT_EQ(op.keyOn, keyOn);
            }
        }
    }
    // A pair count above MAX_OP_PAIRS has no room in the op byte, whatever the other fields are.
    EXPECT_FALSE(kyr::frameOpFits(false, false, kyr::MAX_OP_PAIRS + 1, false));
}

TEST(OpWriters, WriteWhatTheDecoderResolves) {
    // The 300 zero bytes are 300 one-byte ops, so the writers start at 300, 302 (after 2 bytes)
    // and 305 (after 3 more), and 254 is the full short reach.
    kyr::Bytes code(300, 0x00);
    kyr::appendShortReference(code, 254);
    kyr::appendLongReference(code, 290);
    kyr::appendRepeatBlock(code, 15, 40);
    EXPECT_EQ(kyr::decodeOp(code, 300).target, 300 - 254);
    EXPECT_EQ(kyr::decodeOp(code, 302).target, 302 - 290);
    const Op block = kyr::decodeOp(code, 305);
    EXPECT_EQ(block.count, 15);
    EXPECT_EQ(block.target, 305 - 40);
}

TEST(ScanCode, WalksTheOpGridToTheFirstEndMark) {
    // The 0x01 at 4 is an operand of the 5-byte op at 0. The code ends at the 0x7F at 5, so size
    // counts that end mark, and the 00 7F after it are never looked at.
    const kyr::Bytes code = {0x03, 0x22, 0x69, 0x30, 0x01, 0x7F, 0x00, 0x7F};
    const kyr::CodeScan scan = kyr::scanCode(code);
    EXPECT_TRUE(scan.hasEndMark);
    EXPECT_EQ(scan.size, 6U);
    EXPECT_EQ(scan.opStart, (std::vector<bool>{true, false, false, false, false, true}));

    const kyr::CodeScan cut = kyr::scanCode(kyr::Bytes{0x00, 0x03, 0x22});
    EXPECT_FALSE(cut.hasEndMark);
    EXPECT_EQ(cut.size, 1U);  // the cut op does not count
}

}  // namespace
