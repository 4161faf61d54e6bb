// kyrpak's compilation in memory: the same module and console as the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "kyrpak/module_compiler.hpp"
#include "kyrplayer/verify.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using kyrtest::Bytes;

namespace {

// kyrpak's console from the first channel line to the statistics block.
std::string compilerLines(const std::string& out) {
    const auto first = out.find('\n', out.find("input file="));
    const auto total = out.find("total bytes=");
    if (first == std::string::npos || total == std::string::npos) return out;
    return out.substr(first + 1, total - first - 1);
}

// Needs ../shared/corpus.  Each song, with and without header strings and a
// loop point, as kyrpak compiles it.
TEST(ModuleCompilerSlow, GivesKyrpaksModuleAndConsole) {
    const auto songs = kyrtest::corpusGymFiles();
    if (songs.empty()) GTEST_SKIP() << "corpus folder absent: " << kyrtest::corpusDir();
    for (const auto& gym : songs) {
        SCOPED_TRACE(gym.filename().string());
        const kyrtest::ScratchDir dir;
        ASSERT_EQ(kyrtest::runProgram(KYRCONV_EXE, {gym.string()}, dir.path()).exitStatus, 0);
        const Bytes plain = kyrtest::readFile(dir / "out.kyr");
        // A header of "ab", "" and "c", and a loop point at the start of frame 3.
        Bytes tagged = kyrtest::bytes({'K', 'Y', 'R', 'D', 'a', 'b', 0, 0, 'c', 0});
        tagged.insert(tagged.end(), plain.begin(), plain.begin() + 3);
        tagged.push_back(0xFA);
        tagged.insert(tagged.end(), plain.begin() + 3, plain.end());
        for (const bool best : {false, true}) {
            for (const auto& [name, stream] : {std::pair{"plain.kyr", plain}, std::pair{"tagged.kyr", tagged}}) {
                SCOPED_TRACE(std::string(name) + (best ? " --best" : ""));
                kyrtest::writeFile(dir / name, stream);
                const fs::path module = dir / (fs::path(name).stem().string() + ".kyc");
                fs::remove(module);
                std::vector<std::string> args{name};
                if (best) args.insert(args.begin(), "--best");
                const auto run = kyrtest::runProgram(KYRPAK_EXE, args, dir.path());
                ASSERT_EQ(run.exitStatus, 0) << run.err;
                const auto compiled = kyrpak::compileModule(stream, {.best = best, .keyRules = {}});
                ASSERT_TRUE(compiled.ok());
                EXPECT_TRUE(compiled.module == kyrtest::readFile(module));
                EXPECT_EQ(compiled.console, compilerLines(run.out));
                const auto check = kyrplayer::verifyModule(compiled.module, stream);
                EXPECT_TRUE(check.ok()) << check.firstProblem();
            }
        }
    }
}

// Channel 0 alone outgrows the 16-bit offsets: the compilation names the
// channel that cannot start and how far beyond the last offset it would.
TEST(ModuleCompiler, ReportsAModuleTooLarge) {
    std::mt19937 random(7);
    Bytes stream;
    for (int frame = 0; frame < 12000; ++frame) {
        for (const int reg : {0x40, 0x44, 0x48}) {
            stream.push_back(static_cast<std::uint8_t>(reg));
            stream.push_back(static_cast<std::uint8_t>(random() & 0x7F));
        }
        stream.push_back(0xFF);
    }
    const auto compiled = kyrpak::compileModule(stream);
    ASSERT_EQ(compiled.error, kyrpak::CompileError::moduleTooLarge);
    ASSERT_TRUE(compiled.overflow.has_value());
    EXPECT_EQ(compiled.overflow->channel, 1);
    EXPECT_EQ(compiled.overflow->start, static_cast<std::int64_t>(kyr::MODULE_FIXED_HEADER) + 3 + compiled.channelSizes[0]);
    EXPECT_EQ(compiled.overflow->bytesOver, compiled.overflow->start - kyr::MAX_CHANNEL_OFFSET);
    EXPECT_TRUE(compiled.module.empty());
}

TEST(ModuleCompiler, RefusesWhatKyrpakCannotRead) {
    EXPECT_EQ(kyrpak::compileModule(kyrtest::bytes({0xFF, 0xFB})).error, kyrpak::CompileError::streamTooShort);
    EXPECT_EQ(kyrpak::compileModule(kyrtest::bytes({'K', 'Y', 'R', 'D', 'a', 0})).error,
              kyrpak::CompileError::unterminatedHeader);
}

}  // namespace

namespace {

// Channel 0 keyed on, keyed on again while sounding, then partial masks on
// channels 0 (frame 3, over a sounding note) and 4 (frame 5 from silence,
// frame 6 over the note it started), then keyed off.
const Bytes KEY_STREAM = kyrtest::bytes({
    0xA4, 0x22, 0xA0, 0x69, 0x28, 0xF0, 0xFF,  // frame 0: note, key-on
    0xFF,                                        // 1
    0x28, 0xF0, 0xFF,                            // 2: key-on of a sounding channel
    0x28, 0x30, 0xFF,                            // 3: operators 1 and 2 only
    0xFF,                                        // 4
    0xFD, 0x28, 0x11, 0xFF,                      // 5: chip 1, channel 1 (channel 4), operator 1
    0xFD, 0x28, 0xE1, 0xFF,                      // 6
    0x28, 0x00, 0xFF, 0xFB});

}  // namespace

// The key rules: the partial masks are counted per channel with their first
// frame, whatever becomes of them, and each module replays to its stream only
// under the rules it was compiled with.
TEST(ModuleCompiler, KeyRulesCountPartialMasksAndTheCheckFollowsThem) {
    const kyr::KeyRules rules[] = {
        {kyr::PartialKeys::dropped, true},
        {kyr::PartialKeys::keyedOn, true},
        {kyr::PartialKeys::dropped, false},
        {kyr::PartialKeys::keyedOn, false},
        {kyr::PartialKeys::keyedOnFromSilence, true},
        {kyr::PartialKeys::keyedOnFromSilence, false},
    };
    std::vector<Bytes> modules;
    for (const kyr::KeyRules& rule : rules) {
        const auto compiled = kyrpak::compileModule(KEY_STREAM, {.best = false, .keyRules = rule});
        ASSERT_TRUE(compiled.ok());
        EXPECT_EQ(compiled.stats.partialKeyMasks.counts, (std::array<std::int64_t, 6>{1, 0, 0, 0, 2, 0}));
        EXPECT_EQ(compiled.stats.partialKeyMasks.firstFrames, (std::array<std::int64_t, 6>{3, -1, -1, -1, 5, -1}));
        EXPECT_EQ(compiled.stats.partialNoteStarts.counts, (std::array<std::int64_t, 6>{0, 0, 0, 0, 1, 0}));
        EXPECT_EQ(compiled.stats.soundingRekeys.counts, (std::array<std::int64_t, 6>{1, 0, 0, 0, 0, 0}));
        EXPECT_EQ(compiled.stats.soundingRekeys.firstFrames[0], 2);
        EXPECT_EQ(compiled.stats.keyDupsKilled, rule.rekeySounding ? 0 : 1);
        EXPECT_EQ(compiled.stats.cancelledKeyOns.total(), 0);
        const auto best = kyrpak::compileModule(KEY_STREAM, {.best = true, .keyRules = rule});
        for (const Bytes* module : {&compiled.module, &best.module}) {
            EXPECT_TRUE(kyrplayer::verifyModule(*module, KEY_STREAM, rule).ok());
        }
        modules.push_back(compiled.module);
    }
    // Six rules, six different modules; each fails the check under another rule.
    for (std::size_t a = 0; a < modules.size(); ++a) {
        for (std::size_t b = 0; b < modules.size(); ++b) {
            if (a == b) continue;
            const auto check = kyrplayer::verifyModule(modules[a], KEY_STREAM, rules[b]);
            EXPECT_FALSE(check.ok()) << a << " under " << b;
            EXPECT_NE(check.firstProblem().find("key event"), std::string::npos) << check.firstProblem();
        }
    }
}

// Needs ../shared/corpus.  Under every key rule each song's module, default
// and --best, replays to its stream.
TEST(ModuleCompilerSlow, EveryKeyRuleReplaysToTheStream) {
    const auto songs = kyrtest::corpusGymFiles();
    if (songs.empty()) GTEST_SKIP() << "corpus folder absent: " << kyrtest::corpusDir();
    for (const auto& gym : songs) {
        SCOPED_TRACE(gym.filename().string());
        const Bytes stream = kyrtest::kyrconvStream(gym);
        ASSERT_FALSE(stream.empty());
        for (const kyr::KeyRules rule : {kyr::KeyRules{kyr::PartialKeys::keyedOn, true},
                                         kyr::KeyRules{kyr::PartialKeys::keyedOn, false},
                                         kyr::KeyRules{kyr::PartialKeys::keyedOnFromSilence, true}}) {
            for (const bool best : {false, true}) {
                const auto compiled = kyrpak::compileModule(stream, {.best = best, .keyRules = rule});
                ASSERT_TRUE(compiled.ok());
                const auto check = kyrplayer::verifyModule(compiled.module, stream, rule);
                EXPECT_TRUE(check.ok()) << check.firstProblem();
            }
        }
    }
}
