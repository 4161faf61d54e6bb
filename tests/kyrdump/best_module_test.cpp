// Modules whose channels are the --best codes: they replay to their stream
// (the check kyrdump verify makes), and every channel to the same frames as
// the default module's.
#include <gtest/gtest.h>

#include <string>

#include "kyr/ym_registers.hpp"
#include "kyrdump_fixtures.hpp"
#include "kyrplayer/verify.hpp"

namespace {

using kyrtest::Bytes;

void expectReplaysAsDefault(const Bytes& stream, const std::string& what) {
    const Bytes best = kyrdumptest::compileModule(stream, true);
    const Bytes passes = kyrdumptest::compileModule(stream);
    EXPECT_LE(best.size(), passes.size()) << what;
    const auto report = kyrplayer::verifyModule(best, stream);
    EXPECT_TRUE(report.ok()) << what << ": " << report.firstProblem();
    for (int c = 0; c < kyr::CHANNEL_COUNT; ++c) {
        EXPECT_TRUE(kyrdumptest::channelMusic(best, c) == kyrdumptest::channelMusic(passes, c))
            << what << ", channel " << c;
    }
}

// Loop points, headers, empty-frame runs and the stream oddities the
// compiler reads past.
TEST(BestModule, GeneratedStreams) {
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        kyrdumptest::StreamShape shape;
        shape.frames = 200 + static_cast<int>(seed) * 37;
        shape.header = seed % 2 == 0;
        shape.loopPoints = static_cast<int>(seed % 3);
        shape.oddities = seed % 4 == 0;
        expectReplaysAsDefault(kyrdumptest::generateStream(seed, shape), "seed " + std::to_string(seed));
    }
}

// Needs ../shared/corpus.
TEST(BestModuleSlow, CorpusModulesReplayToTheirStreams) {
    const auto songs = kyrtest::corpusGymFiles();
    if (songs.empty()) GTEST_SKIP() << "no corpus at " << kyrtest::corpusDir();
    for (const auto& song : songs) {
        kyrtest::ScratchDir dir;
        const auto conv = kyrtest::runProgram(KYRCONV_EXE, {song.string()}, dir.path());
        ASSERT_EQ(conv.exitStatus, 0) << conv.out << conv.err;
        expectReplaysAsDefault(kyrtest::readFile(dir / "out.kyr"), song.filename().string());
    }
}

}  // namespace
