// kyrpak through the binary when it is interrupted or has company: a signal
// at any moment leaves the earlier module or the complete new one and no
// temporary file; two runs in one folder at once both write the right module.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace fs = std::filesystem;
using kyrtest::Bytes;
using kyrtest::namesIn;
using kyrtest::ScratchDir;

namespace {

// A song of `frames` frames on all six channels: a 64-frame pattern of notes
// with a few notes changed at random, so that the compression passes have
// work and the module still fits its 16-bit offsets.
Bytes patternSong(int frames, unsigned seed) {
    std::mt19937 rng(seed);
    const std::uint8_t scale[] = {0x69, 0x80, 0x96, 0xA0, 0xB4, 0xCA, 0xE2, 0xF0};
    std::vector<std::array<int, 6>> pattern(64);
    for (auto& row : pattern) {
        for (int& note : row) note = rng() % 10 < 6 ? static_cast<int>(rng() % 8) : -1;
    }
    Bytes stream = {0xFF, 0xFF};
    for (int f = 0; f < frames; ++f) {
        for (int chip = 0; chip < 2; ++chip) {
            if (chip == 1) stream.push_back(0xFD);
            for (int c = 0; c < 3; ++c) {
                int note = pattern[static_cast<std::size_t>(f % 64)][static_cast<std::size_t>(chip * 3 + c)];
                if (rng() % 100 == 0) note = static_cast<int>(rng() % 8);
                if (note < 0) continue;
                const auto ch = static_cast<std::uint8_t>(c);
                stream.insert(stream.end(),
                              {static_cast<std::uint8_t>(0xA4 + ch), 0x22, static_cast<std::uint8_t>(0xA0 + ch),
                               scale[static_cast<std::size_t>(note)], 0x28, static_cast<std::uint8_t>(0xF0 | ch)});
            }
        }
        stream.push_back(0xFF);
    }
    stream.push_back(0xFB);
    return stream;
}

// The module a run without interruption writes, and how long that run took.
struct Reference {
    Bytes module;
    std::chrono::microseconds duration{};
};

Reference referenceRun(const Bytes& stream) {
    const ScratchDir dir;
    kyrtest::writeFile(dir / "song.kyr", stream);
    const auto start = std::chrono::steady_clock::now();
    const int status = kyrtest::finishProgram(kyrtest::startProgram(KYRPAK_EXE, {"song.kyr"}, dir.path()));
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(status, 0);
    return {kyrtest::readFile(dir / "song.kyc"), took};
}

// Seeded signals at moments spread over a whole run (and a little beyond):
// each run ends by its signal or completes, and leaves the earlier module or
// the complete new one, nothing else, not even in $TMPDIR.
TEST(CompilerInterrupted, LeavesTheEarlierModuleOrTheNewOneAndNoTemporaryFile) {
    const Bytes stream = patternSong(40000, 11);
    const Reference reference = referenceRun(stream);
    ASSERT_FALSE(reference.module.empty());
    const Bytes earlier(5000, 0xEE);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    std::mt19937 rng(20261217);
    int interrupted = 0;
    for (int trial = 0; trial < 36; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const ScratchDir dir;
        const ScratchDir tmp;
        kyrtest::writeFile(dir / "song.kyr", stream);
        kyrtest::writeFile(dir / "song.kyc", earlier);
        const auto delay = std::chrono::microseconds(rng() % (reference.duration.count() * 11 / 10 + 1));
        const int signal = signals[trial % 3];
        const int status = kyrtest::runAndSignal(KYRPAK_EXE, {"song.kyr"}, dir.path(), delay, signal,
                                                 {"TMPDIR=" + tmp.path().string()});
        const Bytes module = kyrtest::readFile(dir / "song.kyc");
        if (status == 128 + signal) {
            ++interrupted;
            EXPECT_TRUE(module == earlier || module == reference.module) << module.size() << " bytes";
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(module, reference.module);
        }
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"song.kyc", "song.kyr"}));
        EXPECT_TRUE(namesIn(tmp.path()).empty());
    }
    EXPECT_GT(interrupted, 0) << "no signal came during a run";
}

// Two runs in one folder at once, on two songs: both write their module.
TEST(CompilerConcurrent, TwoRunsInOneFolderBothSucceed) {
    const Bytes songA = patternSong(20000, 1);
    const Bytes songB = patternSong(20000, 2);
    const Bytes moduleA = referenceRun(songA).module;
    const Bytes moduleB = referenceRun(songB).module;
    for (int trial = 0; trial < 6; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const ScratchDir dir;
        kyrtest::writeFile(dir / "a.kyr", songA);
        kyrtest::writeFile(dir / "b.kyr", songB);
        const pid_t a = kyrtest::startProgram(KYRPAK_EXE, {"a.kyr"}, dir.path());
        const pid_t b = kyrtest::startProgram(KYRPAK_EXE, {"b.kyr"}, dir.path());
        EXPECT_EQ(kyrtest::finishProgram(a), 0);
        EXPECT_EQ(kyrtest::finishProgram(b), 0);
        EXPECT_EQ(kyrtest::readFile(dir / "a.kyc"), moduleA);
        EXPECT_EQ(kyrtest::readFile(dir / "b.kyc"), moduleB);
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.kyc", "a.kyr", "b.kyc", "b.kyr"}));
    }
}

}  // namespace
