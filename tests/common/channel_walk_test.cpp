#include "kyr/channel_walk.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "test_support.hpp"

namespace {

using kyr::ExpandError;
using kyr::expandChannelCode;
using kyrtest::bytes;
using kyrtest::hex;

TEST(ExpandChannelCode, LiteralOpsComeOutUnchanged) {
    const auto code = bytes({0x00, 0x7E, 0x01, 0x22, 0x69, 0xC5, 0xE0, 0x82, 0x10, 0x20, 0x7F});
    const auto expansion = expandChannelCode(code);
    ASSERT_TRUE(expansion.ok()) << expandErrorMessage(expansion.error);
    EXPECT_EQ(hex(expansion.ops), hex(code));
}

TEST(ExpandChannelCode, ReferencesReplayTheirTargetOp) {
    // Short reference at 6 reaching 4 back (d = 250); long reference at 8
    // reaching 6 back (M = 65536 - 3 - 6 = 0xFFF7).
    const auto code = bytes({0x00, 0x7E, 0x01, 0x22, 0x69, 0xE4, 0xFF, 0xFA, 0xBF, 0xFF, 0xF7, 0x7F});
    const auto expansion = expandChannelCode(code);
    ASSERT_TRUE(expansion.ok()) << expandErrorMessage(expansion.error);
    EXPECT_EQ(hex(expansion.ops), "00 7E 01 22 69 E4 01 22 69 01 22 69 7F");
}

TEST(ExpandChannelCode, RepeatBlockReplaysOpsAndResolvesReferencesFromTheirOwnPlace) {
    // The reference at 6 reaches 4 back to 01 22 69; the block at 8 replays
    // the 3 ops from position 2 (M = 65536 - 4 - 6), the reference among them
    // resolved from its own position again.
    const auto code = bytes({0x00, 0x7E, 0x01, 0x22, 0x69, 0xC5, 0xFF, 0xFA, 0xD0, 0x03, 0xFF, 0xF6, 0x7F});
    const auto expansion = expandChannelCode(code);
    ASSERT_TRUE(expansion.ok()) << expandErrorMessage(expansion.error);
    EXPECT_EQ(hex(expansion.ops), "00 7E 01 22 69 C5 01 22 69 01 22 69 C5 01 22 69 7F");
}

struct MalformedCase {
    const char* name;
    kyrtest::Bytes code;
    ExpandError error;
};

class ExpandMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(ExpandMalformed, IsRejected) {
    const auto expansion = expandChannelCode(GetParam().code);
    EXPECT_EQ(expansion.error, GetParam().error) << expandErrorMessage(expansion.error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandMalformed,
    testing::Values(
        MalformedCase{"ShortReferenceBeforeTheCode", bytes({0x00, 0xFF, 0x00, 0x7F}), ExpandError::targetOutOfRange},
        MalformedCase{"LongReferenceBeforeTheCode", bytes({0x00, 0xBF, 0x00, 0x00, 0x7F}),
                      ExpandError::targetOutOfRange},
        MalformedCase{"BlockPointingAtItself", bytes({0x00, 0xD0, 0x01, 0xFF, 0xFC, 0x7F}),
                      ExpandError::targetOutOfRange},
        MalformedCase{"BlockPointingInsideItself", bytes({0x00, 0xD0, 0x01, 0xFF, 0xFF, 0x7F}),
                      ExpandError::targetOutOfRange},
        MalformedCase{"FrameOpCutShort", bytes({0x00, 0x03, 0x22, 0x69}), ExpandError::truncatedOp},
        MalformedCase{"BlockCutShort", bytes({0x00, 0xE0, 0xD0, 0x02}), ExpandError::truncatedOp},
        // The run would start at the operand 7F of the op at 0: off the op
        // grid, so no end mark inside an op can end the code.
        MalformedCase{"BlockIntoAnOp", bytes({0x01, 0x7F, 0x22, 0xD0, 0x02, 0xFF, 0xFA, 0x7F}),
                      ExpandError::targetInsideOp},
        MalformedCase{"ReferenceIntoAnOp", bytes({0x01, 0x22, 0x69, 0xFF, 0xFC, 0x7F}), ExpandError::targetInsideOp},
        MalformedCase{"BlockOfNoOps", bytes({0xE0, 0xD0, 0x00, 0xFF, 0xFB, 0x7F}), ExpandError::emptyRepeat},
        // An end mark inside the block's operands does not count: the code
        // runs on to an op cut short.
        MalformedCase{"OpCutShortAfterAnOperandLikeAnEndMark", bytes({0x00, 0xD0, 0x7F, 0xFF}), ExpandError::truncatedOp},
        MalformedCase{"ReferenceToAReference", bytes({0x01, 0x22, 0x69, 0xFF, 0xFB, 0xFF, 0xFC, 0x7F}),
                      ExpandError::nestingTooDeep},
        MalformedCase{"ReferenceToABlock", bytes({0xE0, 0xD0, 0x01, 0xFF, 0xFB, 0xFF, 0xFA, 0x7F}),
                      ExpandError::nestingTooDeep},
        MalformedCase{"BlockInsideARun", bytes({0xE0, 0xD0, 0x01, 0xFF, 0xFB, 0xD0, 0x02, 0xFF, 0xF7, 0x7F}),
                      ExpandError::nestingTooDeep},
        MalformedCase{"NoEndMark", bytes({0x00, 0x7E, 0xE0}), ExpandError::noEndMark},
        MalformedCase{"Empty", bytes({}), ExpandError::noEndMark}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

TEST(ExpandChannelCode, StopsAtTheOutputLimit) {
    // Two blocks each replaying a 63-byte op pass a limit of 100 bytes.
    const auto blocks = bytes({0xD0, 0x01, 0xFF, 0xBD, 0xD0, 0x01, 0xFF, 0xB9, 0x7F});
    kyrtest::Bytes code(63 + blocks.size(), 0x55);
    code[0] = 0x3E;
    std::copy(blocks.begin(), blocks.end(), code.begin() + 63);
    const auto expansion = expandChannelCode(code, 100);
    EXPECT_EQ(expansion.error, ExpandError::outputTooLarge);
    EXPECT_LE(expansion.ops.size(), 100U);
}

}  // namespace
