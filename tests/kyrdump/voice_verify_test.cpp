// The SSG voices of an extended module checked against the stream's SSG
// writes frame by frame, and kyrdump's listings of them.
#include <gtest/gtest.h>

#include <sstream>

#include "kyr/module_format.hpp"
#include "kyrdump/dump.hpp"
#include "kyrdump_fixtures.hpp"
#include "kyrpak/module_compiler.hpp"
#include "kyrplayer/module_file.hpp"
#include "kyrplayer/verify.hpp"

using kyrtest::bytes;
using kyrtest::Bytes;

namespace {

// Tone A: period 0x11C at level 12, then level 11, then (two frames on) period 0x140.
const Bytes SONG = bytes({0x00, 0x1C, 0x01, 0x01, 0x08, 0x0C, 0xFF, 0x08, 0x0B, 0xFF, 0xFF, 0x00, 0x40, 0xFF, 0xFB});

// Compiles the stream with SSG voices turned on, so the module carries an extension holding voice
// code. `best` goes straight into the compiler options, and key rules are left empty.
Bytes extendedModule(const Bytes& stream, bool best = false) {
    return kyrpak::compileModule(stream, {.best = best, .keyRules = {}, .ssg = true}).module;
}

// Reads the module back and takes the voice's entry from the extension's offset table. The offset
// counts from the module's start, because the cases below index `module` with it directly.
std::size_t voiceOffset(const Bytes& module, int voice) {
    return kyrplayer::readModule(module).extension.voiceOffsets[static_cast<std::size_t>(voice)];
}

TEST(VerifyVoices, OneFrameOfAVoiceOffFailsTheCheck) {
    const Bytes good = extendedModule(SONG);
    // Tone A's code: 00 7E | 01 C1 1C | 01 B1 1C | 00 | 01 B1 40 | 00 7F
    ASSERT_EQ(kyrtest::hex(Bytes(good.begin() + static_cast<std::ptrdiff_t>(voiceOffset(good, 0)), good.end())),
              "00 7E 01 C1 1C 01 B1 1C 00 01 B1 40 00 7F");
    // Each case overwrites the single byte at `at` within tone A's code with `value`. It then
    // expects verification against SONG to fail with exactly `problem` as its first report.
    struct Case {
        const char* what;
        std::size_t at;  // in tone A's code
        std::uint8_t value;
        const char* problem;
    };
    // Traced on the code above: byte 4 is the 1C of frame 1, and 1D reads as period 285. Byte 6 is
    // the B1 of frame 2, and A1 reads as level 10. Byte 8 is the empty frame 3, so FE shifts the
    // period change late and frame 4 still finds 284. Byte 5 is frame 2's op byte.
    const Case cases[] = {
        {"a level", 6, 0xA1, "voice tone A, frame 2: word: expected period 284, level 11, found period 284, level 10"},
        {"a fine period", 4, 0x1D, "voice tone A, frame 1: word: expected period 284, level 12, found period 285, level 12"},
        {"a frame late", 8, 0xFE,
         "voice tone A, frame 4: word: expected period 320, level 11, found period 284, level 11"},
        {"a key field", 5, 0x41, "voice tone A: code position 5: a voice's frame op carries only its word: no key field, "
                                 "no register pairs"},
    };
    for (const Case& c : cases) {
        Bytes module = good;
        module[voiceOffset(good, 0) + c.at] = c.value;
        const auto report = kyrplayer::verifyModule(module, SONG);
        EXPECT_FALSE(report.ok()) << c.what;
        EXPECT_EQ(report.firstProblem(), c.problem) << c.what;
    }
    // An extended module without a voice the stream plays.
    Bytes noToneA = good;
    // Zeroing the byte at the voices position of the extension table leaves tone A without code.
    // The mismatch then shows up at its first frame.
    const std::size_t table = kyrplayer::readModule(good).extension.position;
    noToneA[table + kyr::EXTENSION_VOICES_POSITION] = 0;
    EXPECT_EQ(kyrplayer::verifyModule(noToneA, SONG).firstProblem(),
              "voice tone A, frame 1: word: expected period 284, level 12, found no voice code");
    // kyrpak's module of the same stream has no voices to check.
    const auto plain = kyrplayer::verifyModule(kyrpak::compileModule(SONG).module, SONG);
    EXPECT_TRUE(plain.ok());
    EXPECT_FALSE(plain.voicesChecked);
}

TEST(VerifyVoices, GeneratedStreamsVerifyWithTheirVoices) {
    // Twelve seeds cycle the stream shape: 0 to 2 loop points, a header on even seeds, and
    // oddities on every fourth. Seeds 5 and 10 also compile with `best`.
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        kyrdumptest::StreamShape shape;
        shape.loopPoints = static_cast<int>(seed % 3);
        shape.header = seed % 2 == 0;
        shape.oddities = seed % 4 == 0;
        const Bytes stream = kyrdumptest::generateStream(seed, shape);
        const auto report = kyrplayer::verifyModule(extendedModule(stream, seed % 5 == 0), stream);
        EXPECT_TRUE(report.ok()) << "seed " << seed << ": " << report.firstProblem();
        EXPECT_TRUE(report.voicesChecked) << "seed " << seed;
    }
}

TEST(DumpVoices, ListingsShowTheVoices) {
    const Bytes module = extendedModule(SONG);
    std::ostringstream listing;
    EXPECT_EQ(kyrdump::listModule(module, "song.kyc", listing), kyrdump::EXIT_OK);
    const std::string text = listing.str();
    EXPECT_NE(text.find("extension: version 1 at offset "), std::string::npos) << text;
    EXPECT_NE(text.find("voice 0 (tone A): offset "), std::string::npos) << text;
    EXPECT_NE(text.find("frame period 284 level 12"), std::string::npos) << text;
    // A clean listing of a module straight from the compiler carries no notes.
    EXPECT_EQ(text.find("note:"), std::string::npos) << text;
    std::ostringstream verify;
    // The verify listing compares the module with SONG. It must report tone A matching alongside
    // all six channels.
    EXPECT_EQ(kyrdump::verifyListing(module, "song.kyc", SONG, "song.kyr", verify), kyrdump::EXIT_OK);
    EXPECT_NE(verify.str().find("voice tone A: ok, 6 frames, 1 loop mark\n"), std::string::npos) << verify.str();
    EXPECT_NE(verify.str().find("all six channels and 1 voice match\n"), std::string::npos) << verify.str();
}

}  // namespace
