// The SSG voices of an extended module: pass 1's timing, the module with and
// without them, the channel-3 pairs' order, and the corpus.
#include <gtest/gtest.h>

#include <cstdio>

#include "kyr/module_format.hpp"
#include "kyr/ssg_voice.hpp"
#include "kyrpak/module_compiler.hpp"
#include "kyrpak/passes.hpp"
#include "kyrpak/voice_code.hpp"
#include "kyrplayer/module_file.hpp"
#include "kyrplayer/verify.hpp"
#include "test_support.hpp"

using kyrtest::bytes;
using kyrtest::Bytes;

namespace {

// Frames: tone A and noise set | tone A's level steps | loop point, 40 empty
// frames | tone A's period changes; an FM note throughout.
const Bytes SONG = bytes({
    0xA4, 0x22, 0xA0, 0x69, 0x28, 0xF0, 0x00, 0x1C, 0x01, 0x01, 0x08, 0x0C, 0xFD, 0x06, 0x04, 0x09, 0x0F, 0xFF,
    0x08, 0x0B, 0xFF,
    0xFA, 0xFE, 38,
    0x00, 0x40, 0xFF, 0xFB,
});

TEST(VoiceEvents, WordsAtTheChannelsFrames) {
    const kyr::SsgTrack track = kyr::readSsgTrack(SONG);
    ASSERT_EQ(track.frameCount, 45);
    // Module frame 0 empty, the loop mark before frame 1, frame k + 1 plays
    // stream frame k, a loop mark before module frame 3 (stream frame 2),
    // 41 frames of waits, then the fine period's change and the last frame.
    EXPECT_EQ(kyrtest::hex(kyrpak::compileVoiceEvents(track, 0)),
              "00 7E 01 C1 1C 01 B1 1C 7E E0 F7 01 B1 40 00 7F");
    EXPECT_EQ(kyrtest::hex(kyrpak::compileVoiceEvents(track, kyr::NOISE_VOICE)), "00 7E 01 04 0F 00 7E E0 F5 7F");
}

TEST(VoiceEvents, ExtendedModuleOnlyForAStreamThatWritesTheSsg) {
    const Bytes fmOnly = bytes({0xA4, 0x22, 0xA0, 0x69, 0x28, 0xF0, 0xFF, 0xFF, 0xFB});
    const auto plain = kyrpak::compileModule(fmOnly);
    const auto withSsg = kyrpak::compileModule(fmOnly, {.keyRules = {}, .ssg = true});
    EXPECT_EQ(withSsg.module, plain.module) << "no SSG writes: kyrpak's module";
    EXPECT_EQ(withSsg.extensionBytes, 0);

    const auto song = kyrpak::compileModule(SONG);
    for (const bool best : {false, true}) {
        const auto extended = kyrpak::compileModule(SONG, {.best = best, .keyRules = {}, .ssg = true});
        ASSERT_TRUE(extended.ok());
        const kyrplayer::ModuleFile module = kyrplayer::readModule(extended.module);
        ASSERT_TRUE(module.ok()) << module.errors.front();
        EXPECT_TRUE(module.notes.empty()) << module.notes.front();
        EXPECT_TRUE(module.hasVoice(0) && module.hasVoice(kyr::NOISE_VOICE));
        EXPECT_FALSE(module.hasVoice(1) || module.hasVoice(4));
        EXPECT_EQ(extended.extensionBytes, static_cast<std::int32_t>(extended.module.size() - song.module.size()));
        // The FM part byte for byte, only the extension's word set.
        Bytes fmPart(extended.module.begin(), extended.module.begin() + static_cast<std::ptrdiff_t>(song.module.size()));
        fmPart[kyr::EXTENSION_WORD_POSITION] = 0;
        EXPECT_EQ(fmPart, song.module);
        const auto report = kyrplayer::verifyModule(extended.module, SONG);
        EXPECT_TRUE(report.ok()) << report.firstProblem();
        EXPECT_TRUE(report.voicesChecked);
    }
}

// Each case: one frame op of FM channel 0 (chip 0) before and after the pass.
TEST(LatchOrderPass, ModePairsGoHighByteFirst) {
    struct Case {
        const char* what;
        Bytes before;
        Bytes after;
    };
    const Case cases[] = {
        {"both halves", bytes({0x04, 0xA8, 0x11, 0xAC, 0x22, 0x7F}), bytes({0x04, 0xAC, 0x22, 0xA8, 0x11, 0x7F})},
        {"both, behind the pair and other registers",
         bytes({0x87, 0x12, 0x34, 0x30, 0x01, 0xA8, 0x11, 0xAC, 0x22, 0x7F}),
         bytes({0x87, 0x12, 0x34, 0x30, 0x01, 0xAC, 0x22, 0xA8, 0x11, 0x7F})},
        {"a low byte alone, high byte never written", bytes({0x02, 0xA8, 0x11, 0x7F}), bytes({0x02, 0xA8, 0x11, 0x7F})},
        {"a low byte alone takes the last high byte",
         bytes({0x04, 0xA8, 0x11, 0xAC, 0x22, 0xE0, 0x02, 0xA8, 0x33, 0x7F}),
         bytes({0x04, 0xAC, 0x22, 0xA8, 0x11, 0xE0, 0x04, 0xAC, 0x22, 0xA8, 0x33, 0x7F})},
        {"another channel's pair stays", bytes({0x04, 0xA9, 0x11, 0xAD, 0x22, 0x7F}),
         bytes({0x04, 0xA9, 0x11, 0xAD, 0x22, 0x7F})},
    };
    for (const Case& c : cases) EXPECT_EQ(kyrtest::hex(kyrpak::latchOrderPass(c.before, 0)), kyrtest::hex(c.after)) << c.what;
    // An op that would become the end mark with one more pair stays.
    Bytes full{0x7C};
    for (int i = 0; i < 30; ++i) full.insert(full.end(), {static_cast<std::uint8_t>(0x30 + 4 * i), 0});
    full[1 + 2 * 29] = 0xA8;
    Bytes withHigh = bytes({0x02, 0xAC, 0x05});
    withHigh.insert(withHigh.end(), full.begin(), full.end());
    withHigh.push_back(0x7F);
    EXPECT_EQ(kyrpak::latchOrderPass(withHigh, 0), withHigh);
}

TEST(LatchOrderPass, ExtendedModuleWithTheModeVerifies) {
    const Bytes stream = bytes({0xA8, 0x11, 0xAC, 0x22, 0xAA, 0x44, 0xFF, 0xA8, 0x12, 0xFF, 0xFB});
    const auto module = kyrpak::compileModule(stream, {.keyRules = {}, .ssg = true, .channel3Modes = {0x40, 0}});
    ASSERT_TRUE(module.ok());
    const kyrplayer::ModuleFile read = kyrplayer::readModule(module.module);
    ASSERT_TRUE(read.extension.present()) << "the mode alone makes the extension";
    EXPECT_EQ(read.extension.channel3Modes[0], 0x40);
    EXPECT_EQ(kyrtest::hex(Bytes(read.channelCode(0).begin(), read.channelCode(0).begin() + 12)),
              "00 7E 04 AC 22 A8 11 04 AC 22 A8 12");
    const auto report = kyrplayer::verifyModule(module.module, stream);
    EXPECT_TRUE(report.ok()) << report.firstProblem();
}

// kyrpak --ssg: the module compileModule makes, and the console of a run
// without it but for the module's size.
TEST(VoiceEvents, KyrpakSsgWritesTheExtendedModule) {
    const kyrtest::ScratchDir dir;
    kyrtest::writeFile(dir / "song.kyr", SONG);
    const auto plain = kyrtest::runProgram(KYRPAK_EXE, {"song.kyr"}, dir.path());
    ASSERT_EQ(plain.exitStatus, 0);
    const Bytes plainModule = kyrtest::readFile(dir / "song.kyc");
    EXPECT_EQ(plainModule, kyrpak::compileModule(SONG).module);
    const auto extended = kyrtest::runProgram(KYRPAK_EXE, {"--ssg", "song.kyr"}, dir.path());
    ASSERT_EQ(extended.exitStatus, 0);
    const Bytes module = kyrtest::readFile(dir / "song.kyc");
    EXPECT_EQ(module, kyrpak::compileModule(SONG, {.keyRules = {}, .ssg = true}).module);
    auto withoutTotal = [](const std::string& out) { return out.substr(0, out.find("total bytes=")); };
    EXPECT_EQ(withoutTotal(extended.out), withoutTotal(plain.out));
    EXPECT_NE(extended.out.find("total bytes=" + std::to_string(module.size()) + "\n"), std::string::npos);
    EXPECT_NE(extended.err.find("; SSG voices 44 bytes (tone A 16, noise 10)"), std::string::npos) << extended.err;
}

// Needs ../shared/corpus: every song's voices replay to its stream, and
// their bytes per second of song.
TEST(VoiceCodeSlow, CorpusVoicesVerifyWithinTheirBytes) {
    const auto songs = kyrtest::corpusGymFiles();
    if (songs.empty()) GTEST_SKIP() << "corpus folder absent: " << kyrtest::corpusDir();
    for (const bool best : {false, true}) {
        double bytes = 0, seconds = 0;
        for (const auto& gym : songs) {
            SCOPED_TRACE(gym.filename().string() + (best ? " --best" : ""));
            const Bytes stream = kyrtest::kyrconvStream(gym);
            const auto module = kyrpak::compileModule(stream, {.best = best, .keyRules = {}, .ssg = true});
            ASSERT_TRUE(module.ok());
            const auto report = kyrplayer::verifyModule(module.module, stream);
            EXPECT_TRUE(report.ok()) << report.firstProblem();
            for (int v = 0; v < kyr::STREAM_VOICE_COUNT; ++v) EXPECT_TRUE(report.voicePresent[static_cast<std::size_t>(v)]);
            const double songSeconds = static_cast<double>(report.streamFrames) / kyr::FRAMES_PER_SECOND;
            std::printf("%-28s %s %6d bytes of SSG, %5.1f B/s\n", gym.filename().string().c_str(), best ? "best" : "    ",
                        module.extensionBytes, module.extensionBytes / songSeconds);
            bytes += module.extensionBytes;
            seconds += songSeconds;
        }
        std::printf("corpus %s: %.1f B/s of SSG\n", best ? "--best" : "default", bytes / seconds);
        // What the corpus measures today (README.md, "SSG voices"), with room.
        EXPECT_LT(bytes / seconds, best ? 50.0 : 62.0);
    }
}

}  // namespace
