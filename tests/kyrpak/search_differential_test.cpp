// The indexed searches of the repeat-block and back-reference passes against
// the exhaustive ones: the same bytes, counters and console text.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "code_generator.hpp"
#include "kyr/channel_code.hpp"
#include "kyr/channel_walk.hpp"
#include "kyrpak/passes.hpp"
#include "kyrpak_fixtures.hpp"
#include "test_support.hpp"

namespace {

using kyrtest::Bytes;
using kyrpaktest::PassFunction;

struct PassResult {
    Bytes out;
    kyrpak::Statistics stats;
    kyrpak::StringConsole console;
    double seconds = 0;
};

PassResult runPass(PassFunction pass, const Bytes& code) {
    PassResult r;
    const auto start = std::chrono::steady_clock::now();
    r.out = pass(code, r.stats, r.console);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
}

// Runs both searches of one pass on `code`; returns the common output.
Bytes expectSameResult(PassFunction fast, PassFunction exhaustive, const Bytes& code, const std::string& what,
                       double* fastSeconds = nullptr, double* exhaustiveSeconds = nullptr) {
    const PassResult f = runPass(fast, code);
    const PassResult e = runPass(exhaustive, code);
    EXPECT_TRUE(f.out == e.out) << what << ": output differs";
    EXPECT_EQ(f.stats.pass3Economy, e.stats.pass3Economy) << what;
    EXPECT_EQ(f.stats.pass4Economy, e.stats.pass4Economy) << what;
    EXPECT_EQ(f.console.out, e.console.out) << what;
    EXPECT_EQ(f.console.linesAwaited, e.console.linesAwaited) << what;
    if (fastSeconds != nullptr) *fastSeconds += f.seconds;
    if (exhaustiveSeconds != nullptr) *exhaustiveSeconds += e.seconds;
    return e.out;
}

Bytes expectSameRepeatBlocks(const Bytes& code, const std::string& what) {
    return expectSameResult(&kyrpak::repeatBlockPass, &kyrpak::repeatBlockPassExhaustive, code, what);
}

Bytes expectSameReferences(const Bytes& code, const std::string& what) {
    return expectSameResult(&kyrpak::backReferencePass, &kyrpak::backReferencePassExhaustive, code, what);
}

TEST(SearchDifferentialSlow, GeneratedCodes) {
    for (std::uint64_t seed = 1000; seed < 3000; ++seed) {
        kyrtest::SplitMix rng(seed);
        const std::size_t size = 20 + rng.below(rng.percent(10) ? 6000 : 1500);
        const Bytes code = kyrtest::generateChannelCode(seed, size);
        const std::string what = "seed " + std::to_string(seed);
        const Bytes blocked = expectSameRepeatBlocks(code, what);
        expectSameReferences(blocked, what);
        if (testing::Test::HasFailure()) return;
    }
}

// Generated codes with bytes overwritten by the op bytes that flag reports
// (0xD0, 0xBF, 0xFF) and by random values: every report and the handling of
// references found in the input must come out the same.
TEST(SearchDifferentialSlow, DamagedCodes) {
    constexpr std::uint8_t flagged[] = {kyr::OP_REPEAT_BLOCK, kyr::OP_LONG_REFERENCE,
                                        kyr::OP_SHORT_REFERENCE};
    for (std::uint64_t seed = 5000; seed < 5600; ++seed) {
        kyrtest::SplitMix rng(seed);
        Bytes code = kyrtest::generateChannelCode(seed, 30 + rng.below(800));
        const std::uint32_t damage = 1 + rng.below(12);
        for (std::uint32_t i = 0; i < damage; ++i) {
            Bytes::value_type& byte = code[rng.below(static_cast<std::uint32_t>(code.size()))];
            byte = rng.percent(70) ? flagged[rng.below(3)] : static_cast<std::uint8_t>(rng.next());
        }
        const std::string what = "seed " + std::to_string(seed);
        expectSameRepeatBlocks(code, what);
        expectSameReferences(code, what);
        if (testing::Test::HasFailure()) return;
    }
}

// Corners the generated codes seldom reach.
TEST(SearchDifferentialSlow, HandMadeCorners) {
    const Bytes op = kyrtest::frameOpOfLength(5, 3);
    Bytes filler;
    for (int i = 0; i < 295; ++i) filler.push_back(static_cast<std::uint8_t>(0xE0 + i % 30));
    // A long reference written for the second 5-byte op, then an op 0xBF
    // with the same bytes: the nearest identical op is that reference.
    Bytes code = op;
    code.insert(code.end(), filler.begin(), filler.end());
    code.insert(code.end(), op.begin(), op.end());
    const std::uint16_t field = kyr::offsetField(kyr::LONG_REFERENCE_LENGTH, 300);
    code.insert(code.end(), {kyr::OP_LONG_REFERENCE, static_cast<std::uint8_t>(field >> 8),
                             static_cast<std::uint8_t>(field & 0xFF), kyr::OP_END_MARK});
    expectSameReferences(code, "op equal to a long reference");
}

// Needs ../shared/corpus: the channel codes of real songs, through kyrconv
// and passes 1 and 2.  Prints the time each search took.
TEST(SearchDifferentialSlow, CorpusChannelCodes) {
    const auto files = kyrtest::corpusGymFiles();
    if (files.empty()) GTEST_SKIP() << "corpus folder absent: " << kyrtest::corpusDir();
    for (const auto& gym : files) {
        const Bytes stream = kyrtest::kyrconvStream(gym);
        ASSERT_FALSE(stream.empty()) << gym;
        for (int channel = 0; channel < 6; ++channel) {
            const std::string what = gym.filename().string() + " channel " + std::to_string(channel);
            kyrpak::Statistics stats;
            kyrpak::StringConsole console;
            const Bytes slid = kyrpak::slidePass(kyrpak::compileChannelEvents(stream, channel, stats, console), stats,
                                                 console);
            double fast3 = 0, exhaustive3 = 0, fast4 = 0, exhaustive4 = 0;
            const Bytes blocked = expectSameResult(&kyrpak::repeatBlockPass, &kyrpak::repeatBlockPassExhaustive, slid,
                                                   what, &fast3, &exhaustive3);
            const Bytes finalCode = expectSameResult(&kyrpak::backReferencePass, &kyrpak::backReferencePassExhaustive,
                                                 blocked, what, &fast4, &exhaustive4);
            const auto expansion = kyr::expandChannelCode(finalCode);
            ASSERT_TRUE(expansion.ok()) << what << ": " << kyr::expandErrorMessage(expansion.error);
            EXPECT_TRUE(expansion.ops == slid) << what << ": replay differs";
            std::printf("  %-32s %7zu -> %7zu -> %7zu bytes; pass 3 %8.2f ms (exhaustive %9.2f ms), "
                        "pass 4 %6.2f ms (exhaustive %8.2f ms)\n",
                        what.c_str(), slid.size(), blocked.size(), finalCode.size(), fast3 * 1e3, exhaustive3 * 1e3,
                        fast4 * 1e3, exhaustive4 * 1e3);
            std::fflush(stdout);
        }
    }
}

}  // namespace
