// Input kinds told by content: small fixtures for each kind and for the
// bytes that could pass for two, the files of the corpus and the programs'
// own outputs, and the refusal messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "kyr/input_kind.hpp"
#include "kyr/input_refusal.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using kyr::Expected;
using kyr::InputKind;
using kyrtest::bytes;
using kyrtest::Bytes;

namespace {

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// `commands` behind 256 bytes of header space filled with `fill`.
Bytes behindHeaderSpace(const Bytes& commands, Bytes fill = {0}) {
    Bytes file;
    while (file.size() < 256) file.push_back(fill[file.size() % fill.size()]);
    return file + commands;
}

Bytes repeated(const Bytes& part, int count) {
    Bytes out;
    for (int i = 0; i < count; ++i) out = out + part;
    return out;
}

// 256 bytes of header space, zero but for `title` at offset 100, before `commands`.
Bytes behindTitledHeaderSpace(const Bytes& commands, const std::string& title = "Title: test song") {
    Bytes file = behindHeaderSpace(commands);
    std::copy(title.begin(), title.end(), file.begin() + 100);
    return file;
}

// The start of a stream as kyrconv writes it: two frame ends, the SSG set-up.
const Bytes KYRCONV_STREAM = bytes({0xFF, 0xFF, 0x0A, 0x0F, 0x09, 0x0F, 0x08, 0x0F, 0xFD, 0x09, 0x0F, 0x06,
                                    0x00, 0xFF, 0xA4, 0x22, 0xA0, 0x8F, 0xFD, 0x28, 0xF0, 0xFF, 0xFB});
// GYM commands: port writes with values that are stream codes, PSG, waits.
const Bytes GYM_COMMANDS = bytes({0x01, 0xA4, 0x22, 0x01, 0xA0, 0xFF, 0x01, 0x28, 0xF4, 0x03, 0x9F,
                                  0x00, 0x02, 0x30, 0x71, 0x01, 0x2A, 0x80, 0x00, 0x03, 0x8A, 0x00});

Bytes noise(std::size_t size) {
    std::mt19937 rng(20261217);
    Bytes out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

struct KindCase {
    const char* name;
    Bytes file;
    InputKind kind;
};

class DetectInputKind : public testing::TestWithParam<KindCase> {};

TEST_P(DetectInputKind, TellsTheKindByContent) { EXPECT_EQ(kyr::detectInputKind(GetParam().file), GetParam().kind); }

INSTANTIATE_TEST_SUITE_P(
    Cases, DetectInputKind,
    testing::Values(
        KindCase{"empty", {}, InputKind::empty},
        KindCase{"gym_with_gymx_header", text("GYMX") + Bytes(424, 0) + GYM_COMMANDS, InputKind::gymLog},
        // "GYMX" alone decides, even with nothing behind it.
        KindCase{"gymx_cut_short", text("GYMX"), InputKind::gymLog},
        KindCase{"gym_behind_zero_header_space", behindHeaderSpace(GYM_COMMANDS), InputKind::gymLog},
        // Text in the header space reads as a poor stream; the commands behind it decide.
        KindCase{"gym_behind_text_header_space", behindHeaderSpace(repeated(GYM_COMMANDS, 2), text("My song, by me. ")),
                 InputKind::gymLog},
        // The converter stops at an unknown command: one early on still makes a log.
        KindCase{"gym_with_an_unknown_third_command", behindHeaderSpace(bytes({0x01, 0x28, 0xF0, 0x00, 0x57})),
                 InputKind::gymLog},
        KindCase{"gym_with_an_unknown_sixteenth_command",
                 behindHeaderSpace(repeated(bytes({0x02, 0xB4, 0xC0}), 15) + bytes({0xB5}) + GYM_COMMANDS),
                 InputKind::gymLog},
        // Zeros read as waits up to the text; a header, not commands.
        KindCase{"gym_behind_a_title_at_offset_100", behindTitledHeaderSpace(repeated(GYM_COMMANDS, 2)),
                 InputKind::gymLog},
        KindCase{"raw_gym", repeated(GYM_COMMANDS, 4), InputKind::rawGymLog},
        KindCase{"raw_gym_past_byte_256", repeated(GYM_COMMANDS, 20), InputKind::rawGymLog},
        // Waits only up to byte 256: the commands kyrconv reads are all there.
        KindCase{"raw_gym_with_a_long_silence", Bytes(300, 0) + GYM_COMMANDS, InputKind::gymLog},
        KindCase{"vgm", text("Vgm ") + Bytes(60, 0), InputKind::vgm},
        KindCase{"gzip", bytes({0x1F, 0x8B, 0x08, 0x00}), InputKind::gzip},
        KindCase{"module", text("KYRpak1.12") + Bytes(30, 0), InputKind::module},
        KindCase{"stream_as_kyrconv_writes_it", KYRCONV_STREAM, InputKind::kyrStream},
        KindCase{"tagged_stream", text("KYRD") + text("title") + bytes({0, 0, 0}) + KYRCONV_STREAM,
                 InputKind::kyrStream},
        KindCase{"stream_of_one_frame_end", bytes({0xFF}), InputKind::kyrStream},
        // One invalid code byte in 16 items is a damaged stream, still a stream;
        // a short one may hold one such byte more, not two.
        KindCase{"stream_with_a_stray_invalid_code", repeated(KYRCONV_STREAM, 2) + bytes({0x20}), InputKind::kyrStream},
        KindCase{"short_stream_with_one_invalid_code", bytes({0x20, 0xFF, 0xFF, 0xFB}), InputKind::kyrStream},
        KindCase{"short_stream_with_two_invalid_codes", bytes({0x20, 0xFF, 0x21, 0xFB}), InputKind::unknown},
        // From byte 256 on, SSG writes of zero read as GYM waits; the clean stream reading wins.
        KindCase{"stream_that_passes_for_gym_commands", bytes({0xFF}) + Bytes(400, 0) + bytes({0xFF, 0xFB}),
                 InputKind::kyrStream},
        // Register writes without any frame end: no stream.
        KindCase{"pairs_without_frames", repeated(bytes({0x40, 0x11}), 50), InputKind::unknown},
        KindCase{"text", text("Hello, this is no music at all.\n"), InputKind::unknown},
        KindCase{"noise", noise(4096), InputKind::unknown},
        KindCase{"header_space_only", Bytes(256, 0), InputKind::unknown}),
    [](const auto& info) { return std::string(info.param.name); });

// The corpus and what the programs make of it.
TEST(DetectInputKind, CorpusFilesAndProgramOutputs) {
    const auto gyms = kyrtest::corpusGymFiles();
    if (gyms.empty()) GTEST_SKIP() << "no corpus in " << kyrtest::corpusDir();
    for (const fs::path& gym : gyms) {
        SCOPED_TRACE(gym.filename().string());
        const Bytes file = kyrtest::readFile(gym);
        EXPECT_EQ(kyr::detectInputKind(file), InputKind::gymLog);
        // The commands without the 428-byte header, as vgm2gym --raw writes them.
        EXPECT_EQ(kyr::detectInputKind(Bytes(file.begin() + 428, file.end())), InputKind::rawGymLog);
        // The song behind a header space of zeros with a title in it.
        EXPECT_EQ(kyr::detectInputKind(behindTitledHeaderSpace(Bytes(file.begin() + 256, file.end()))),
                  InputKind::gymLog);

        const kyrtest::ScratchDir dir;
        ASSERT_EQ(kyrtest::runProgram(KYRCONV_EXE, {gym.string()}, dir.path()).exitStatus, 0);
        const Bytes stream = kyrtest::readFile(dir / "out.kyr");
        EXPECT_EQ(kyr::detectInputKind(stream), InputKind::kyrStream);
        ASSERT_EQ(kyrtest::runProgram(KYRPAK_EXE, {"out.kyr"}, dir.path()).exitStatus, 0);
        EXPECT_EQ(kyr::detectInputKind(kyrtest::readFile(dir / "out.kyc")), InputKind::module);
    }
    for (const auto& entry : fs::directory_iterator(kyrtest::corpusDir() / "vgm")) {
        const auto extension = entry.path().extension();
        if (extension != ".vgm" && extension != ".vgz") continue;
        EXPECT_EQ(kyr::detectInputKind(kyrtest::readFile(entry.path())),
                  extension == ".vgz" ? InputKind::gzip : InputKind::vgm)
            << entry.path();
    }
}

struct RefusalCase {
    const char* name;
    InputKind kind;
    Expected expected;
    const char* message;
};

class RefusalMessage : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalMessage, SaysWhatItIsAndWhatTakesIt) {
    const auto& c = GetParam();
    EXPECT_FALSE(kyr::accepts(c.expected, c.kind));
    EXPECT_EQ(kyr::refusalMessage("f", c.kind, c.expected), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalMessage,
    testing::Values(
        RefusalCase{"vgm_to_kyrconv", InputKind::vgm, Expected::gymLog,
                    "f is a VGM file, not a GYM log: convert it with vgm2gym first"},
        RefusalCase{"vgz_to_kyrpak", InputKind::gzip, Expected::kyrStream,
                    "f is gzip-compressed data, not a KYR stream: convert it with vgm2gym and kyrconv first"},
        RefusalCase{"vgm_to_kyrdump_module", InputKind::vgm, Expected::module,
                    "f is a VGM file, not a module: convert it with vgm2gym, kyrconv and kyrpak first"},
        RefusalCase{"stream_to_kyrconv", InputKind::kyrStream, Expected::gymLog,
                    "f is a KYR stream, not a GYM log: kyrpak compiles it into a module, kyr2vgm makes a VGM of it"},
        RefusalCase{"module_to_kyrpak", InputKind::module, Expected::kyrStream,
                    "f is a module, not a KYR stream: kyrdump module lists it, kyr2vgm makes a VGM of it"},
        RefusalCase{"gym_to_vgm2gym", InputKind::gymLog, Expected::vgm,
                    "f is a GYM log, not a VGM file: kyrconv converts it to a KYR stream"},
        RefusalCase{"raw_gym_to_kyrconv", InputKind::rawGymLog, Expected::gymLog,
                    "f is a GYM log without its header: kyrconv reads commands from byte 256 on, behind the header; "
                    "make the GYM with vgm2gym without --raw"},
        RefusalCase{"raw_gym_to_kyr2vgm", InputKind::rawGymLog, Expected::streamOrModule,
                    "f is a GYM log without its header, not a KYR stream or a module: make the GYM with vgm2gym "
                    "without --raw, then convert it with kyrconv"},
        RefusalCase{"empty", InputKind::empty, Expected::vgm, "f is an empty file, not a VGM file"},
        RefusalCase{"unknown", InputKind::unknown, Expected::kyrStream,
                    "f is not a KYR stream: its bytes fit none of the files these programs read"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
