#include <gtest/gtest.h>

#include <string>

#include "code_generator.hpp"
#include "kyr/channel_code.hpp"
#include "kyr/channel_walk.hpp"
#include "kyrpak/passes.hpp"
#include "kyrpak_fixtures.hpp"
#include "test_support.hpp"

namespace {

using kyrtest::Bytes;
using kyrtest::bytes;
using kyrtest::hex;

using kyrpaktest::operator+;
using kyrpaktest::PassFunction;
using kyrpaktest::PassResult;
using kyrpaktest::times;

// `count` different one-byte ops starting at `first`.
Bytes oneByteOps(int first, int count) {
    Bytes out;
    for (int i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(first + i));
    return out;
}

// `count` different frequency-only ops 01 hh ll.
Bytes frequencyOps(int count, int salt = 0) {
    Bytes out;
    for (int i = 0; i < count; ++i) out = out + bytes({0x01, 0x20 + salt, 0x10 + i});
    return out;
}

Bytes repeatBlock(int count, int distance) {
    const std::uint16_t field = kyr::offsetField(kyr::REPEAT_BLOCK_LENGTH, distance);
    return bytes({kyr::OP_REPEAT_BLOCK, count, field >> 8, field & 0xFF});
}

class RepeatBlockPass : public kyrpaktest::PassTest {};

INSTANTIATE_TEST_SUITE_P(Searches, RepeatBlockPass,
                         testing::Values(&kyrpak::repeatBlockPassExhaustive, &kyrpak::repeatBlockPass),
                         [](const testing::TestParamInfo<PassFunction>& info) {
                             return std::string(info.index == 0 ? "Exhaustive" : "Fast");
                         });

TEST_P(RepeatBlockPass, RunOfIdenticalOpsDoublesItsGroupsUntilABlockPays) {
    // Groups of 1, 1, 2, 4 and 8 single ops (a match never reaches past the
    // output written so far), then 16 ops replayed from 16 bytes back.
    const Bytes code = bytes({0x00, 0x7E}) + times(bytes({0xE0}), 32) + bytes({0x7F});
    const PassResult r = run(code);
    EXPECT_EQ(hex(r.out), hex(bytes({0x00, 0x7E}) + times(bytes({0xE0}), 16) + bytes({0xD0, 0x10, 0xFF, 0xEC, 0x7F})));
    EXPECT_EQ(r.stats.pass3Economy, 12);
    EXPECT_EQ(r.console.out, "");
}

TEST_P(RepeatBlockPass, FifteenRepeatedOpsMakeABlockFourteenDoNot) {
    const Bytes run15 = frequencyOps(15);
    const PassResult r15 = run(bytes({0x00, 0x7E}) + run15 + bytes({0xE1}) + run15 + bytes({0xE2, 0x7F}));
    EXPECT_EQ(hex(r15.out), hex(bytes({0x00, 0x7E}) + run15 + bytes({0xE1}) + repeatBlock(15, 46) + bytes({0xE2, 0x7F})));
    EXPECT_EQ(r15.stats.pass3Economy, 45 - 4);

    const Bytes run14 = frequencyOps(14);
    const Bytes code14 = bytes({0x00, 0x7E}) + run14 + bytes({0xE1}) + run14 + bytes({0xE2, 0x7F});
    const PassResult r14 = run(code14);
    EXPECT_EQ(hex(r14.out), hex(code14));
    EXPECT_EQ(r14.stats.pass3Economy, 0);
}

TEST_P(RepeatBlockPass, OnlyTheFirstOpOfACopiedGroupIsACandidate) {
    // The second copy of the 14 ops is one group.  The last run would repeat
    // 15 ops from its second op on, but that op has no entry; from the first
    // copy only 13 ops match, so nothing becomes a block.
    const Bytes run14 = frequencyOps(14);
    const Bytes tail(run14.begin() + 3, run14.end());
    const Bytes code = bytes({0x00, 0x7E}) + run14 + bytes({0xE1}) + run14 + bytes({0xE2, 0xE3}) + tail +
                       bytes({0xE2, 0xE3, 0xE4, 0x7F});
    const PassResult r = run(code);
    EXPECT_EQ(hex(r.out), hex(code));
}

TEST_P(RepeatBlockPass, LongRepeatIsCutTo255BytesAndBackToAnOpBoundary) {
    // 16 ops of 15 bytes, then 17 + 15 + 15 + 13: 300 bytes.  The cut at 255
    // falls inside the 17-byte op, so the block takes 16 ops (240 bytes) and
    // the last 4 ops follow as one group of single ops.
    Bytes run300;
    for (int i = 0; i < 16; ++i) run300 = run300 + kyrtest::frameOpOfLength(15, i);
    int seed = 100;
    for (const int length : {17, 15, 15, 13}) run300 = run300 + kyrtest::frameOpOfLength(length, seed++);
    ASSERT_EQ(run300.size(), 300U);
    const Bytes code = bytes({0x00, 0x7E}) + run300 + bytes({0xE1}) + run300 + bytes({0xE2, 0x7F});
    const PassResult r = run(code);
    const Bytes rest(run300.begin() + 240, run300.end());
    EXPECT_EQ(hex(r.out),
              hex(bytes({0x00, 0x7E}) + run300 + bytes({0xE1}) + repeatBlock(16, 301) + rest + bytes({0xE2, 0x7F})));
    EXPECT_EQ(r.stats.pass3Economy, 240 - 4);
}

TEST_P(RepeatBlockPass, NearestOfEquallyLongRunsWins) {
    // After the 32 ops of the doubling test, 15 more: the literal runs at
    // output positions 2 and 3 both match all 15; the block points at 3.
    const Bytes code =
        bytes({0x00, 0x7E}) + times(bytes({0xE0}), 32) + bytes({0xE8}) + times(bytes({0xE0}), 15) + bytes({0x7F});
    const PassResult r = run(code);
    EXPECT_EQ(hex(r.out), hex(bytes({0x00, 0x7E}) + times(bytes({0xE0}), 16) + repeatBlock(16, 16) + bytes({0xE8}) +
                              repeatBlock(15, 23 - 3) + bytes({0x7F})));
}

TEST_P(RepeatBlockPass, LongerFullMatchWinsAlthoughBothAreCutTo255) {
    // Eight literal periods of a 3-op, 39-byte pattern, then nine more.  The
    // run at the first period matches 312 bytes, the one a period later 273;
    // both are cut to 255, and the farther, longer one is taken.
    const Bytes period = kyrtest::frameOpOfLength(3, 1) + kyrtest::frameOpOfLength(15, 2) + kyrtest::frameOpOfLength(21, 3);
    const Bytes code = bytes({0x00, 0x7E}) + times(period, 8) + bytes({0xE1}) + times(period, 9) + bytes({0xE2, 0x7F});
    const PassResult r = run(code);
    const std::size_t blockAt = 2 + 8 * 39 + 1;
    ASSERT_GE(r.out.size(), blockAt + 4);
    EXPECT_EQ(hex(Bytes(r.out.begin(), r.out.begin() + static_cast<std::ptrdiff_t>(blockAt))),
              hex(Bytes(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(blockAt))));
    // 20 ops: six periods and two more ops, 252 bytes, from 313 bytes back.
    EXPECT_EQ(hex(Bytes(r.out.begin() + static_cast<std::ptrdiff_t>(blockAt),
                        r.out.begin() + static_cast<std::ptrdiff_t>(blockAt) + 4)),
              hex(repeatBlock(20, 313)));
    const auto expansion = kyr::expandChannelCode(r.out);
    ASSERT_TRUE(expansion.ok()) << kyr::expandErrorMessage(expansion.error);
    EXPECT_EQ(hex(expansion.ops), hex(code));
}

TEST_P(RepeatBlockPass, CodeWithoutRepeatsComesOutUnchanged) {
    const Bytes code = bytes({0x00, 0x7E, 0x01, 0x22, 0x69, 0xC5, 0xE0, 0x82, 0x10, 0x20, 0x01, 0x22, 0x69, 0xC5, 0x7F});
    const PassResult r = run(code);
    EXPECT_EQ(hex(r.out), hex(code));
    EXPECT_EQ(r.stats.pass3Economy, 0);
    EXPECT_EQ(r.console.out, "");
}

TEST_P(RepeatBlockPass, OpsCutShortByTheEndAreCopiedAsFarAsTheyGo) {
    for (const Bytes& code : {bytes({0x00, 0x7E, 0x03, 0x11, 0x22}), bytes({0x00, 0xFF}), bytes({0x00, 0xBF, 0x12}),
                              bytes({0xE0, 0xE0, 0xD0, 0x0F})}) {
        kyrpak::Statistics stats;
        kyrpak::StringConsole console;
        EXPECT_EQ(hex(GetParam()(code, stats, console)), hex(code));
    }
}

TEST_P(RepeatBlockPass, BlockAtTheLimitOfItsReachIsWrittenOneByteFartherIsNot) {
    // A run of 15 ops at position 0 and again `distance` bytes later.
    for (const int distance : {kyr::REPEAT_BLOCK_REACH, kyr::REPEAT_BLOCK_REACH + 1}) {
        const Bytes run15 = oneByteOps(0xC1, 15);
        const Bytes code = run15 + kyrtest::distinctFiller(static_cast<std::size_t>(distance) - 15, 7) + run15 +
                           bytes({0xE2, 0x7F});
        const PassResult r = run(code);
        if (distance == kyr::REPEAT_BLOCK_REACH) {
            const Bytes expected = Bytes(code.begin(), code.begin() + distance) + bytes({0xD0, 0x0F, 0x00, 0x00, 0xE2, 0x7F});
            EXPECT_EQ(hex(r.out), hex(expected));
        } else {
            EXPECT_EQ(r.out, code);
        }
    }
}

TEST_P(RepeatBlockPass, CandidatesBeyondReachAreSkippedForShortMatchesToo) {
    // The ops C1 C2 C3 match 3 bytes only 65544 bytes back, which is not
    // considered: they are copied one by one, so the second C2 gets its own
    // entry, and the last run of 15 ops becomes a block pointing at it.
    const Bytes tail = bytes({0xC2, 0xC3, 0xE8}) + oneByteOps(0xD1, 12);
    const Bytes head = bytes({0xC1, 0xC2, 0xC3, 0xE9}) + kyrtest::distinctFiller(65540, 11) + bytes({0xC1}) + tail +
                       bytes({0xE1});
    const PassResult r = run(head + tail + bytes({0xE2, 0x7F}));
    EXPECT_EQ(hex(r.out), hex(head + repeatBlock(15, 16) + bytes({0xE2, 0x7F})));
}

TEST_P(RepeatBlockPass, ByteD0AtAnOpStartIsReported) {
    // 0xD0 met as a single op: its position and "*", one line awaited, the
    // byte copied alone (the three bytes behind it are read as ops).  In the
    // repeat, the run found holds the 0xD0 as a 4-byte op: "!" with the
    // run's start and "@" with the output position.
    const Bytes first = oneByteOps(0xC1, 14);
    const Bytes middle = bytes({0xD0, 0xE0, 0xE0, 0xE0}) + oneByteOps(0xD1, 5);
    const Bytes code = bytes({0x00, 0x7E}) + first + middle + bytes({0xE5}) + first + middle + bytes({0xE6, 0x7F});
    const PassResult r = run(code);
    EXPECT_EQ(r.console.out, "16*26!26@");
    EXPECT_EQ(r.console.linesAwaited, 1);
    EXPECT_EQ(hex(r.out), hex(bytes({0x00, 0x7E}) + first + middle + bytes({0xE5}) + repeatBlock(20, 24) + bytes({0xE6, 0x7F})));
}

TEST_P(RepeatBlockPass, ReferenceInTheInputIsPointedAtTheNearestCopyOfItsTarget) {
    // The reference at 37 reaches 35 back to 01 22 69; once the second run
    // is a block, the same op stands 24 bytes back.
    const Bytes run15 = oneByteOps(0xC1, 15);
    const Bytes head = bytes({0x00, 0x7E, 0x01, 0x22, 0x69}) + run15 + bytes({0xE1});
    const Bytes code = head + run15 + bytes({0xE2, 0xFF, 254 - 35, 0x7F});
    const PassResult r = run(code);
    EXPECT_EQ(hex(r.out), hex(head + repeatBlock(15, 16) + bytes({0xE2, 0xFF, 254 - 24, 0x7F})));
    EXPECT_EQ(r.console.out, "");
    EXPECT_EQ(hex(kyr::expandChannelCode(r.out).ops), hex(kyr::expandChannelCode(code).ops));
}

TEST_P(RepeatBlockPass, ReferenceWhoseTargetIsNotInTheOutputIsReplacedByTheOp) {
    const Bytes run15 = oneByteOps(0xC1, 15);
    const Bytes head = bytes({0x00, 0x7E, 0x01, 0x22, 0x69}) + run15 + bytes({0xE1});
    {
        // The second reference points at the first, whose bytes FF DB are
        // rewritten: no copy is found ("b" after position 41), and the two
        // bytes of its target stand in its place.
        const Bytes code = head + run15 + bytes({0xE2, 0xFF, 254 - 35, 0xFF, 254 - 2, 0x7F});
        const PassResult r = run(code);
        EXPECT_EQ(r.console.out, "41b");
        EXPECT_EQ(hex(r.out), hex(head + repeatBlock(15, 16) + bytes({0xE2, 0xFF, 254 - 24, 0xFF, 254 - 35, 0x7F})));
    }
    {
        // The target 5-byte op now stands only in the first run, 325 bytes
        // back: out of a short reference's reach, so the op itself is written.
        const Bytes ops15 = kyrtest::frameOpOfLength(5, 9) + oneByteOps(0xC1, 14);
        const Bytes filler = frequencyOps(100, 0x40);
        const Bytes code =
            bytes({0x00, 0x7E}) + ops15 + filler + bytes({0xE1}) + ops15 + bytes({0xE2, 0xFF, 254 - 20, 0x7F});
        const PassResult r = run(code);
        EXPECT_EQ(r.console.out, "");
        EXPECT_EQ(hex(r.out), hex(bytes({0x00, 0x7E}) + ops15 + filler + bytes({0xE1}) + repeatBlock(15, 320) +
                                  bytes({0xE2}) + kyrtest::frameOpOfLength(5, 9) + bytes({0x7F})));
    }
    {
        // A target before the start of the input: reported, bytes kept.
        const Bytes code = bytes({0x00, 0x7E, 0xFF, 0x00, 0xBF, 0xFF, 0xF0, 0x7F});
        const PassResult r = run(code);
        EXPECT_EQ(r.console.out, "4b7B");
        EXPECT_EQ(hex(r.out), hex(code));
    }
}

TEST_P(RepeatBlockPass, OutputReplaysToTheInputOnGeneratedCode) {
    for (std::uint64_t seed = 1; seed <= 150; ++seed) {
        const Bytes code = kyrtest::generateChannelCode(seed, 200 + seed * 13);
        const PassResult r = run(code);
        ASSERT_EQ(static_cast<std::int64_t>(r.out.size()), static_cast<std::int64_t>(code.size()) - r.stats.pass3Economy)
            << "seed " << seed;
        const auto expansion = kyr::expandChannelCode(r.out);
        ASSERT_TRUE(expansion.ok()) << "seed " << seed << ": " << kyr::expandErrorMessage(expansion.error);
        ASSERT_EQ(expansion.ops, code) << "seed " << seed;
        ASSERT_EQ(r.console.out, "") << "seed " << seed;
    }
}

}  // namespace
