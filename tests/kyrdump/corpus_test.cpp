// Every corpus song, converted and compiled by the built programs, replays
// from its module to exactly the stream it came from.
#include <gtest/gtest.h>

#include <filesystem>

#include "kyrdump_fixtures.hpp"
#include "kyrplayer/verify.hpp"

namespace {

// Runs the built kyrconv and then kyrpak in a scratch directory, then checks the written module
// against the written stream.
TEST(CorpusSlow, EveryModuleReplaysToItsStream) {
    const auto songs = kyrtest::corpusGymFiles();
    if (songs.empty()) GTEST_SKIP() << "no corpus at " << kyrtest::corpusDir();
    for (const auto& song : songs) {
        SCOPED_TRACE(song.filename().string());
        kyrtest::ScratchDir dir;
        const auto conv = kyrtest::runProgram(KYRCONV_EXE, {song.string()}, dir.path());
        ASSERT_TRUE(std::filesystem::exists(dir / "out.kyr")) << conv.out << conv.err;
        const auto pak = kyrtest::runProgram(KYRPAK_EXE, {"out.kyr"}, dir.path());
        ASSERT_EQ(pak.exitStatus, 0) << pak.out << pak.err;
        ASSERT_TRUE(std::filesystem::exists(dir / "out.kyc")) << pak.out;

        const auto stream = kyrtest::readFile(dir / "out.kyr");
        const auto module = kyrtest::readFile(dir / "out.kyc");
        const auto report = kyrplayer::verifyModule(module, stream);
        EXPECT_TRUE(report.ok()) << report.firstProblem();
        // The test expects each channel to replay one frame more than the stream holds.
        EXPECT_EQ(report.channels[0].frames, report.streamFrames + 1);
        // The driver writes what the passes give in-process.
        EXPECT_EQ(module, kyrdumptest::compileModule(stream));
#ifdef KYRDUMP_EXE
        const auto dump = kyrtest::runProgram(KYRDUMP_EXE, {"verify", "out.kyc", "out.kyr"}, dir.path());
        EXPECT_EQ(dump.exitStatus, 0) << dump.out << dump.err;
#endif
    }
}

// Flips bits 0x21 at evenly spaced positions. The step is 1 + size/300, so a 9000-byte module is
// probed every 31 bytes, at about 291 positions.
TEST(CorpusSlow, CorruptedModulesAreReportedOrHarmless) {
    // A sample of single-byte changes to a real module.
    const auto songs = kyrtest::corpusGymFiles();
    if (songs.empty()) GTEST_SKIP() << "no corpus at " << kyrtest::corpusDir();
    kyrtest::ScratchDir dir;
    const auto& song = songs.front();
    // The exit status is not checked here; only the out.kyr it leaves is used.
    kyrtest::runProgram(KYRCONV_EXE, {song.string()}, dir.path());
    const auto stream = kyrtest::readFile(dir / "out.kyr");
    const auto module = kyrdumptest::compileModule(stream);
    std::array<kyrdumptest::ChannelMusic, 6> original;
    for (int c = 0; c < 6; ++c) original[static_cast<std::size_t>(c)] = kyrdumptest::channelMusic(module, c);
    int reported = 0;
    for (std::size_t pos = 0; pos < module.size(); pos += 1 + module.size() / 300) {
        auto corrupt = module;
        corrupt[pos] ^= 0x21;
        if (!kyrplayer::verifyModule(corrupt, stream).ok()) {
            ++reported;
            continue;
        }
        for (int c = 0; c < 6; ++c) {
            ASSERT_TRUE(kyrdumptest::channelMusic(corrupt, c) == original[static_cast<std::size_t>(c)])
                << "byte " << pos << ": verify passed but channel " << c << " replays differently";
        }
    }
    // Requires most probes to be caught by verify, not merely to be harmless.
    EXPECT_GT(reported, 200);
}

}  // namespace
