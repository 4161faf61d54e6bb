// The cost-based parse of --best: its code keeps the rules a player relies
// on, replays exactly the slide pass's ops, and is never larger than what
// passes 3 and 4 write.
#include "kyrpak/best_parse.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "code_generator.hpp"
#include "kyr/channel_code.hpp"
#include "kyrpak/code_rules.hpp"
#include "kyr/channel_walk.hpp"
#include "kyrpak/passes.hpp"
#include "kyrpak_fixtures.hpp"
#include "test_support.hpp"

namespace {

using kyrpaktest::operator+;
using kyrpaktest::times;
using kyrtest::Bytes;
using kyrtest::bytes;

Bytes defaultCode(const Bytes& slid) {
    kyrpak::Statistics stats;
    kyrpak::StringConsole console;
    return kyrpak::backReferencePass(kyrpak::repeatBlockPass(slid, stats, console), stats, console);
}

// Everything checked of one code against the slide pass's ops it stands for.
void expectValidCode(const Bytes& code, const Bytes& slid, const std::string& what) {
    const auto rule = kyrpak::findRuleBreak(code);
    EXPECT_FALSE(rule) << what << ": " << rule->what << " at " << rule->position;
    const auto expansion = kyr::expandChannelCode(code);
    ASSERT_TRUE(expansion.ok()) << what << ": " << kyr::expandErrorMessage(expansion.error);
    EXPECT_TRUE(expansion.ops == slid) << what << ": the code does not replay the slide pass's ops";
}

// The parse alone and the choice of bestChannelCode, on plain code.
kyrpak::BestChannelCode expectBest(const Bytes& slid, const std::string& what,
                                   const kyrpak::BestParseLimits& limits = {}) {
    const auto parsed = kyrpak::parseChannelCode(slid, limits);
    EXPECT_TRUE(parsed) << what;
    if (parsed) {
        expectValidCode(parsed->code, slid, what + " (parse)");
        EXPECT_EQ(static_cast<std::int64_t>(parsed->code.size()),
                  static_cast<std::int64_t>(slid.size()) - parsed->blockEconomy - parsed->referenceEconomy)
            << what;
    }

    kyrpak::Statistics stats;
    kyrpak::StringConsole console;
    const auto best = kyrpak::bestChannelCode(slid, stats, console, limits);
    const Bytes passes = defaultCode(slid);
    expectValidCode(best.code, slid, what);
    EXPECT_LE(best.code.size(), passes.size()) << what;
    if (best.fromDefaultPasses) {
        EXPECT_TRUE(best.code == passes) << what;
    } else if (parsed) {
        EXPECT_TRUE(best.code == parsed->code) << what;
    }
    EXPECT_EQ(static_cast<std::int64_t>(best.code.size()),
              static_cast<std::int64_t>(slid.size()) - best.blockEconomy - best.referenceEconomy)
        << what;
    EXPECT_EQ(stats.pass3Economy, best.blockEconomy) << what;
    EXPECT_EQ(stats.pass4Economy, best.referenceEconomy) << what;
    EXPECT_EQ(console.out, "") << what;
    return best;
}

Bytes op(int length, std::uint64_t seed) { return kyrtest::frameOpOfLength(length, seed); }

const Bytes START = bytes({kyr::OP_EMPTY_FRAME, kyr::OP_LOOP_MARK});
const Bytes END = bytes({kyr::OP_END_MARK});

// A few rounds each: enough for the penalties of later rounds to change the parse.
TEST(BestParse, GeneratedCodes) {
    kyrpak::BestParseLimits limits;
    limits.maxRounds = 4;
    for (std::uint64_t seed = 1; seed <= 80; ++seed) {
        const Bytes slid = kyrtest::generateChannelCode(seed, 100 + seed * 997 % 6000);
        expectBest(slid, "seed " + std::to_string(seed), limits);
    }
}

// Small channels whose smallest code is known.
struct SizeCase {
    const char* name;
    Bytes slid;
    std::size_t size;
};

class BestParseSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(BestParseSizes, ReachesTheSmallestCode) {
    const auto best = expectBest(GetParam().slid, GetParam().name);
    EXPECT_EQ(best.code.size(), GetParam().size) << kyrtest::hex(best.code);
}

const Bytes A = op(5, 1), B = op(5, 2), C = op(5, 3), D = op(5, 4), E = op(5, 5), W = op(5, 6);

INSTANTIATE_TEST_SUITE_P(
    Cases, BestParseSizes,
    testing::Values(
        // Passes 3 and 4 write 8 bytes of short references per repeat; one block is 4.
        SizeCase{"phrase of four ops played three times", START + times(A + B + C + D, 3) + END, 2 + 20 + 4 + 4 + 1},
        // A B C twice inside the phrase: a block there (4 bytes against 6 of
        // references) would cut the phrase, and its repeats would need three
        // blocks each instead of one.
        SizeCase{"phrase with an inner repeat played three times",
                 START + times(A + B + C + A + B + C + D + E, 3) + END, 2 + (15 + 6 + 10) + 4 + 4 + 1},
        // The block replays the reference to A with the rest of its run.
        SizeCase{"block over a run holding a reference", START + A + bytes({0xE1}) + times(B + A + C + D, 2) + END,
                 2 + 5 + 1 + (5 + 2 + 5 + 5) + 4 + 1},
        // Sixteen literal waits and five blocks of sixteen: what passes 3 and 4 write is the smallest.
        SizeCase{"run of one-byte ops", START + times(bytes({0xE0}), 96) + END, 2 + 16 + 5 * 4 + 1}),
    [](const testing::TestParamInfo<SizeCase>& info) {
        std::string name = info.param.name;
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

// A phrase, distinct ops of `gap` bytes, the phrase again: the block's
// distance is 20 + gap.
TEST(BestParse, ReachOfBlocksAndLongReferences) {
    const Bytes phrase = A + B + C + D;
    // 65532 back: one block.
    Bytes slid = START + phrase + kyrtest::distinctFiller(65512, 7) + phrase + END;
    EXPECT_EQ(expectBest(slid, "block at its reach").code.size(), slid.size() - 20 + 4);
    // 65533 back: only a long reference reaches A; behind it a block reaches the other three.
    slid = START + phrase + kyrtest::distinctFiller(65513, 7) + phrase + END;
    EXPECT_EQ(expectBest(slid, "long reference at its reach").code.size(), slid.size() - 20 + 3 + 4);
    // Beyond both: the phrase stays literal.
    slid = START + phrase + kyrtest::distinctFiller(65600, 7) + phrase + END;
    EXPECT_EQ(expectBest(slid, "out of reach").code.size(), slid.size());
}

// A 3-byte op gains only from a short reference: with its copy 255 bytes
// back it stays literal.
TEST(BestParse, ThreeByteOpOnlyByShortReference) {
    const Bytes freq = bytes({0x01, 0x22, 0x69});
    Bytes slid = START + freq + kyrtest::distinctFiller(251, 3) + freq + END;  // 254 back
    EXPECT_EQ(expectBest(slid, "254 back").code.size(), slid.size() - 1);
    slid = START + freq + kyrtest::distinctFiller(252, 3) + freq + END;  // 255 back
    EXPECT_EQ(expectBest(slid, "255 back").code.size(), slid.size());
}

struct NotPlainCase {
    const char* name;
    Bytes code;
};

class BestParseNotPlain : public testing::TestWithParam<NotPlainCase> {};

// Code that is not plain goes to passes 3 and 4 alone: their code, their counts
// and their reports, as without --best.
TEST_P(BestParseNotPlain, IsLeftToPassesThreeAndFour) {
    const Bytes& code = GetParam().code;
    EXPECT_FALSE(kyrpak::parseChannelCode(code));

    kyrpak::Statistics stats;
    kyrpak::StringConsole console;
    const auto best = kyrpak::bestChannelCode(code, stats, console);
    kyrpak::Statistics passStats;
    kyrpak::StringConsole passConsole;
    const Bytes passes =
        kyrpak::backReferencePass(kyrpak::repeatBlockPass(code, passStats, passConsole), passStats, passConsole);
    EXPECT_TRUE(best.fromDefaultPasses);
    EXPECT_EQ(kyrtest::hex(best.code), kyrtest::hex(passes));
    EXPECT_EQ(stats.pass3Economy, passStats.pass3Economy);
    EXPECT_EQ(stats.pass4Economy, passStats.pass4Economy);
    EXPECT_EQ(console.out, passConsole.out);
    EXPECT_EQ(console.linesAwaited, passConsole.linesAwaited);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BestParseNotPlain,
    testing::Values(NotPlainCase{"empty", {}}, NotPlainCase{"no_end_mark", bytes({0x00, 0x7E, 0x03, 0x22, 0x69})},
                    NotPlainCase{"end_mark_inside", bytes({0x00, 0x7F, 0x00, 0x7F})},
                    NotPlainCase{"end_mark_byte_as_operand", bytes({0x00, 0x02, 0x30, 0x7F})},
                    NotPlainCase{"op_cut_short", bytes({0x00, 0x7E, 0x07, 0x22, 0x7F})},
                    NotPlainCase{"short_reference", bytes({0x01, 0x22, 0x69, 0xFF, 0xFB, 0x7F})},
                    NotPlainCase{"long_reference", bytes({0x01, 0x22, 0x69, 0xBF, 0xFF, 0xFA, 0x7F})},
                    NotPlainCase{"zero_step_slide", bytes({0x01, 0x22, 0x69, 0xD0, 0x7F})}),
    [](const testing::TestParamInfo<NotPlainCase>& info) { return std::string(info.param.name); });

// Inputs made to be expensive: every earlier op a candidate.  The limits
// hold: rounds stop at the work bound, larger channels are not parsed.
TEST(BestParseSlow, HostileInputsStayBounded) {
    const Bytes run = START + times(bytes({0x00}), 30000) + END;
    const Bytes periodic = START + times(A + bytes({0xC1}) + B, 10000) + END;
    kyrpak::BestParseLimits limits;
    limits.roundWork = 70000;  // two rounds of 30003 ops or less
    limits.patience = 100;
    for (const auto& [what, slid] : {std::pair{"run", run}, std::pair{"periodic", periodic}}) {
        const auto best = expectBest(slid, what, limits);
        const auto parsed = kyrpak::parseChannelCode(slid, limits);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->rounds, 2) << what;
    }
    limits.maxOps = 30000;
    EXPECT_FALSE(kyrpak::parseChannelCode(run, limits));
    kyrpak::Statistics stats;
    kyrpak::StringConsole console;
    const auto best = kyrpak::bestChannelCode(run, stats, console, limits);
    EXPECT_TRUE(best.fromDefaultPasses);
    EXPECT_TRUE(best.code == defaultCode(run));
}

// Needs ../shared/corpus: the six channels of every song.
TEST(BestParseSlow, CorpusChannels) {
    const auto files = kyrtest::corpusGymFiles();
    if (files.empty()) GTEST_SKIP() << "corpus folder absent: " << kyrtest::corpusDir();
    std::size_t defaultBytes = 0;
    std::size_t bestBytes = 0;
    for (const auto& gym : files) {
        const Bytes stream = kyrtest::kyrconvStream(gym);
        ASSERT_FALSE(stream.empty()) << gym;
        for (int channel = 0; channel < 6; ++channel) {
            kyrpak::Statistics stats;
            kyrpak::StringConsole console;
            const Bytes slid =
                kyrpak::slidePass(kyrpak::compileChannelEvents(stream, channel, stats, console), stats, console);
            const auto best = expectBest(slid, gym.filename().string() + " channel " + std::to_string(channel));
            defaultBytes += defaultCode(slid).size();
            bestBytes += best.code.size();
        }
    }
    EXPECT_LT(bestBytes, defaultBytes);
}

}  // namespace
