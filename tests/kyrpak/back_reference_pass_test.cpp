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

// One-byte ops (slides and waits) cycling through 40 values: never referenced.
Bytes oneByteFiller(std::size_t length) {
    Bytes out;
    for (std::size_t i = 0; i < length; ++i) out.push_back(static_cast<std::uint8_t>(0xD1 + i % 40));
    return out;
}

class BackReferencePass : public kyrpaktest::PassTest {};

INSTANTIATE_TEST_SUITE_P(Searches, BackReferencePass,
                         testing::Values(&kyrpak::backReferencePassExhaustive, &kyrpak::backReferencePass),
                         [](const testing::TestParamInfo<PassFunction>& info) {
                             return std::string(info.index == 0 ? "Exhaustive" : "Fast");
                         });

TEST_P(BackReferencePass, RepeatedOpsBecomeReferencesAndTheBlockIsReaimed) {
    // The slide-pass output 00 7E P E5 P 7F, with P 15 ops (21 bytes).
    const Bytes p = bytes({0x01, 0x22, 0x69}) + times(bytes({0xC5}), 6) + bytes({0x01, 0x22, 0x69}) +
                    times(bytes({0xC3}), 6) + bytes({0x01, 0x23, 0x10});
    const Bytes slid = bytes({0x00, 0x7E}) + p + bytes({0xE5}) + p + bytes({0x7F});
    ASSERT_EQ(slid.size(), 46U);

    kyrpak::Statistics stats;
    kyrpak::StringConsole console;
    const Bytes blocked = kyrpak::repeatBlockPassExhaustive(slid, stats, console);
    EXPECT_EQ(hex(blocked), hex(bytes({0x00, 0x7E}) + p + bytes({0xE5, 0xD0, 0x0F, 0xFF, 0xE6, 0x7F})));
    EXPECT_EQ(stats.pass3Economy, 17);

    const PassResult r = run(blocked);
    // The second 01 22 69 points 9 bytes back; the block now reaches 21 bytes
    // back and still replays 15 ops, one of them the new reference.
    EXPECT_EQ(hex(r.out), hex(bytes({0x00, 0x7E, 0x01, 0x22, 0x69}) + times(bytes({0xC5}), 6) + bytes({0xFF, 0xF5}) +
                              times(bytes({0xC3}), 6) + bytes({0x01, 0x23, 0x10, 0xE5, 0xD0, 0x0F, 0xFF, 0xE7, 0x7F})));
    EXPECT_EQ(r.out.size(), 28U);
    EXPECT_EQ(r.stats.pass4Economy, 1);
    EXPECT_EQ(r.console.out, "");
    const auto expansion = kyr::expandChannelCode(r.out);
    ASSERT_TRUE(expansion.ok()) << kyr::expandErrorMessage(expansion.error);
    EXPECT_EQ(hex(expansion.ops), hex(slid));
}

struct ReachCase {
    int opLength;
    int distance;
    Bytes written;  // what stands in place of the second copy
    int economy;
};

TEST_P(BackReferencePass, ReferenceFormFollowsDistanceAndOpLength) {
    const std::vector<ReachCase> cases = {
        {3, 254, bytes({0xFF, 0x00}), 1},
        {3, 255, {}, 0},  // a 3-byte long reference would save nothing
        {5, 254, bytes({0xFF, 0x00}), 3},
        {5, 255, bytes({0xBF, 0xFE, 0xFE}), 2},
        {5, kyr::LONG_REFERENCE_REACH, bytes({0xBF, 0x00, 0x00}), 2},
        {5, kyr::LONG_REFERENCE_REACH + 1, {}, 0},  // beyond the long reference's reach
    };
    for (const ReachCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.opLength << "-byte op, " << c.distance << " bytes back");
        const Bytes op = kyrtest::frameOpOfLength(c.opLength, 5);
        const Bytes head = op + oneByteFiller(static_cast<std::size_t>(c.distance - c.opLength));
        const PassResult r = run(head + op + bytes({0x7F}));
        EXPECT_EQ(hex(r.out), hex(head + (c.written.empty() ? op : c.written) + bytes({0x7F})));
        EXPECT_EQ(r.stats.pass4Economy, c.economy);
    }
}

TEST_P(BackReferencePass, ShortOpsAndShortReferencesStayAsTheyAre) {
    // One- and two-byte ops are never replaced; a 0xBF op counts as a 3-byte op.
    const Bytes code = bytes({0x00, 0x7E, 0xE0, 0xC5, 0xFF, 0x05, 0xBF, 0x12, 0x34, 0xE0, 0xC5, 0xFF, 0x05, 0x00,
                              0xBF, 0x12, 0x34, 0x7F});
    const PassResult r = run(code);
    EXPECT_EQ(hex(r.out), hex(bytes({0x00, 0x7E, 0xE0, 0xC5, 0xFF, 0x05, 0xBF, 0x12, 0x34, 0xE0, 0xC5, 0xFF, 0x05, 0x00,
                                     0xFF, 254 - 8, 0x7F})));
    EXPECT_EQ(r.stats.pass4Economy, 1);
}

TEST_P(BackReferencePass, BlockWhoseRunHasNoOpStartIsReportedAndKept) {
    struct BlockCase {
        Bytes block;
        const char* report;
    };
    const Bytes op = bytes({0x03, 0x11, 0x22, 0x33, 0x44});
    const std::vector<BlockCase> cases = {
        {bytes({0xD0, 0x0F, 0xFF, 0xF8}), "6!"},  // into the operands of the op at 1
        {bytes({0xD0, 0x0F, 0xFF, 0xFD}), "6!"},  // into the block's own operands
        {bytes({0xD0, 0x0F, 0x00, 0x00}), "6!"},  // before the code
        // At the block's own start, an op start with its output position:
        // distance 0, the same four bytes, nothing reported.
        {bytes({0xD0, 0x0F, 0xFF, 0xFC}), ""},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(hex(c.block));
        const Bytes code = bytes({0x00}) + op + c.block + bytes({0x7F});
        const PassResult r = run(code);
        EXPECT_EQ(hex(r.out), hex(code));
        EXPECT_EQ(r.console.out, c.report);
    }
}

TEST_P(BackReferencePass, OpsCutShortByTheEndAreCopiedAsFarAsTheyGo) {
    for (const Bytes& code : {bytes({0x00, 0x03, 0x11, 0x22}), bytes({0x00, 0xD0, 0x0F}),
                              bytes({0x01, 0x22, 0x69, 0x01, 0x22})}) {
        EXPECT_EQ(hex(run(code).out), hex(code));
    }
}

TEST_P(BackReferencePass, BothPassesReplayToTheSlidePassOutputOnGeneratedCode) {
    for (std::uint64_t seed = 1; seed <= 150; ++seed) {
        const Bytes code = kyrtest::generateChannelCode(seed, 200 + seed * 13);
        kyrpak::Statistics stats;
        kyrpak::StringConsole console;
        const Bytes blocked = kyrpak::repeatBlockPass(code, stats, console);
        const PassResult r = run(blocked);
        ASSERT_EQ(static_cast<std::int64_t>(r.out.size()),
                  static_cast<std::int64_t>(blocked.size()) - r.stats.pass4Economy)
            << "seed " << seed;
        ASSERT_EQ(r.console.out, "") << "seed " << seed;
        const auto expansion = kyr::expandChannelCode(r.out);
        ASSERT_TRUE(expansion.ok()) << "seed " << seed << ": " << kyr::expandErrorMessage(expansion.error);
        ASSERT_EQ(expansion.ops, code) << "seed " << seed;
    }
}

}  // namespace
