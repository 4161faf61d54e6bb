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
                const auto compiled = kyrpak::compileModule(stream, best);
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
