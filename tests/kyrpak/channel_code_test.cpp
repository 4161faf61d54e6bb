/*
 * Checks the op-length rule of the channel code against each op's layout. It also checks the
 * 16-bit back-pointer fields of short references, long references and repeat blocks, through
 * worked byte examples, the farthest target each can reach, and a round trip over every distance.
 */
#include "kyrpak/channel_code.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using namespace kyrpak;

// Length of each op kind, worked out from its layout rather than the length rule.
int expectedLength(int b) {
    if (b == 0x7E || b == 0x7F) return 1;                     // loop and end mark
    if (b == 0xBF) return 3;                                  // long reference
    if (b == 0xD0) return 4;                                  // repeat block
    if (b == 0xFF) return 2;                                  // short reference
    if (b >= 0xC0) return 1;                                  // slide bytes and waits
    // For example, 0x3F has F 1 and N 31, so it is 1 + 2 + 62 = 65 bytes; 0x40 starts key field 1
    // with no pairs and is 1 byte.
    const int frequency = b % 2;                              // op byte = 64K + 2N + F
    const int pairs = (b % 64) / 2;
    return 1 + 2 * frequency + 2 * pairs;
}

TEST(OpLength, EveryFirstByte) {
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(opLength(static_cast<std::uint8_t>(b)), expectedLength(b)) << "byte " << b;
    }
}

// These are the edges of the three key fields and of the special bytes, where an off-by-one in the
// length rule would show first.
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
    // The field is 65536 minus the distance minus the op's length: 0xFFFB is 65536 - 5, that is 3
    // back plus the 2-byte op.
    EXPECT_EQ(d, 0xFB);
    EXPECT_EQ(resolveTarget(300, SHORT_REFERENCE_LENGTH, static_cast<std::uint16_t>(0xFF00 + d)), 297);

    // Long reference at 1000 to 700: 0xBF 0xFE 0xD1.
    const std::uint16_t longField = offsetField(LONG_REFERENCE_LENGTH, 300);
    // 65536 - 65233 = 303, which is the distance 300 plus the 3-byte long reference; the high and
    // low bytes follow the 0xBF op byte.
    EXPECT_EQ(longField, 65233);
    EXPECT_EQ(longField >> 8, 0xFE);
    EXPECT_EQ(longField & 0xFF, 0xD1);
    EXPECT_EQ(resolveTarget(1000, LONG_REFERENCE_LENGTH, longField), 700);

    // Repeat block whose run starts 40 bytes before it: 0xD0 n 0xFF 0xD4.
    const std::uint16_t repeatField = offsetField(REPEAT_BLOCK_LENGTH, 40);
    // 65536 - 0xFFD4 = 44, which is the distance 40 plus the 4-byte repeat block.
    EXPECT_EQ(repeatField, 0xFFD4);
    EXPECT_EQ(resolveTarget(5000, REPEAT_BLOCK_LENGTH, repeatField), 4960);
}

// A field of 0 is the farthest target: 256 - 2 = 254 bytes back for the short reference, 65536 - 3
// = 65533 for the long one and 65536 - 4 = 65532 for the repeat block.
TEST(BackPointers, ReachLimits) {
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
    // This position is far enough from 0 that every target within every reach stays inside the
    // code.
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
