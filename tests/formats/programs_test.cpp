// The three programs: usage, errors and statuses, and the whole road from a
// corpus VGZ to a module and to VGMs, checked against libgme and the replay.
#include <gtest/gtest.h>

#include "kyr/version.hpp"

#include <gme/gme.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "kyrformats/tool_io.hpp"
#include "kyrformats/vgm_reader.hpp"
#include "kyrformats/vgm_to_gym.hpp"
#include "kyrplayer/module_file.hpp"
#include "kyrplayer/stream.hpp"
#include "kyrplayer/verify.hpp"
#include "test_support.hpp"
#include "vgm_builder.hpp"

namespace {

namespace fs = std::filesystem;
using kyrtest::Bytes;
using kyrtest::runProgram;
using kyrtest::ScratchDir;

struct Program {
    const char* name;
    const char* exe;
};
// Every test that loops over PROGRAMS runs the same checks on each of the three programs; the name
// is what each program prints in its version line and usage text.
const Program PROGRAMS[] = {{"vgm2gym", VGM2GYM_EXE}, {"kyrtag", KYRTAG_EXE}, {"kyr2vgm", KYR2VGM_EXE}};

// The exit statuses checked here: 0 for --version and --help, EXIT_USAGE for a missing input or an
// unknown option, 2 for an input that cannot be read or is refused.
TEST(Programs, HelpUsageAndUnknownOptions) {
    ScratchDir dir;
    for (const auto& p : PROGRAMS) {
        const auto version = runProgram(p.exe, {"--version"}, dir.path());
        EXPECT_EQ(version.exitStatus, 0) << p.name;
        EXPECT_EQ(version.out, kyr::versionLine(p.name));

        const auto help = runProgram(p.exe, {"--help"}, dir.path());
        EXPECT_EQ(help.exitStatus, 0) << p.name;
        EXPECT_NE(help.out.find(std::string("Usage: ") + p.name), std::string::npos) << p.name;
        EXPECT_NE(help.out.find("Exit status"), std::string::npos) << p.name;

        // Without arguments a program must still fail with the usage status and print the usage
        // text on standard error, not on standard output.
        const auto none = runProgram(p.exe, {}, dir.path());
        EXPECT_EQ(none.exitStatus, kyrformats::EXIT_USAGE) << p.name;
        EXPECT_NE(none.err.find("no input file"), std::string::npos) << p.name << none.err;
        EXPECT_NE(none.err.find("Usage:"), std::string::npos) << p.name;

        const auto bad = runProgram(p.exe, {"--frobnicate", "x"}, dir.path());
        EXPECT_EQ(bad.exitStatus, kyrformats::EXIT_USAGE) << p.name;
        EXPECT_NE(bad.err.find("unknown option --frobnicate"), std::string::npos) << p.name << bad.err;
        // --help answers wherever it stands.
        const auto helpLast = runProgram(p.exe, {"--frobnicate", "x", "--help"}, dir.path());
        // An unknown option that alone gives EXIT_USAGE must not win over a later --help: the
        // status is 0 and the text is the same as for --help alone.
        EXPECT_EQ(helpLast.exitStatus, 0) << p.name << helpLast.err;
        EXPECT_EQ(helpLast.out, help.out) << p.name;

        const auto missing = runProgram(p.exe, {"missing.in", "out.x"}, dir.path());
        // The message carries the system's own text for a missing file, so the test relies on the
        // usual strerror wording.
        EXPECT_EQ(missing.exitStatus, 2) << p.name;
        EXPECT_NE(missing.err.find("cannot open 'missing.in': No such file or directory"), std::string::npos)
            << p.name << missing.err;

        // The one byte 0xFF is not a valid input for any of the three programs; whatever the
        // reason for refusing it, the file must keep that byte.
        kyrtest::writeFile(dir / "same.bin", {0xFF});
        // Refused as the wrong kind or as the output that would replace the
        // input: 2 either way, never the 3 of an output holding another kind.
        const auto same = runProgram(p.exe, {"same.bin", "./same.bin"}, dir.path());
        EXPECT_EQ(same.exitStatus, 2) << p.name;
        // The program must not have overwritten the input, because "./same.bin" names the same
        // file.
        EXPECT_EQ(kyrtest::readFile(dir / "same.bin"), Bytes{0xFF});
    }
    // The usage text says what a module's VGM lacks.
    const auto help = runProgram(KYR2VGM_EXE, {"--help"}, dir.path());
    EXPECT_NE(help.out.find("module's VGM carries FM only"), std::string::npos);
}

TEST(Programs, OptionValuesAreChecked) {
    ScratchDir dir;
    // The input is one frame closed by 0xFF, then the end mark, which makes a song of 2 stream
    // frames; the later --loop checks depend on that count.
    kyrtest::writeFile(dir / "in.kyr", {0xFF, 0xFB});
    struct Case {
        const char* exe;
        std::vector<std::string> args;
        const char* message;
    };
    // The clock cases show 999999 and 8000001 refused and that hex like "0x10" is not read as a
    // number; the write spacing cases refuse 0 and 100001, one above the 100000 chip clocks named
    // in kyr2vgm's refusal of a too long spaced song.
    const std::vector<Case> cases = {
        {KYRTAG_EXE, {"--loop", "-3", "in.kyr", "out.kyr"}, "loop frame must be"},
        {KYRTAG_EXE, {"--loop=x", "in.kyr", "out.kyr"}, "loop frame must be"},
        {KYRTAG_EXE, {"in.kyr", "out.kyr", "--title"}, "--title needs a value"},
        {KYRTAG_EXE, {"in.kyr", "out.kyr", "-l"}, "-l needs a value"},
        {KYRTAG_EXE, {"in.kyr"}, "no output file"},
        {KYR2VGM_EXE, {"--clock", "0", "in.kyr"}, "clock must be"},
        {KYR2VGM_EXE, {"--clock", "999999", "in.kyr"}, "clock must be"},
        {KYR2VGM_EXE, {"--clock", "8000001", "in.kyr"}, "clock must be"},
        {KYR2VGM_EXE, {"--clock", "1073741824", "in.kyr"}, "clock must be"},
        {KYR2VGM_EXE, {"--clock", "0x10", "in.kyr"}, "clock must be"},
        {KYR2VGM_EXE, {"--loop", "x", "in.kyr"}, "loop frame must be"},
        {KYR2VGM_EXE, {"--loop", "-1", "in.kyr"}, "loop frame must be"},
        {KYR2VGM_EXE, {"--write-spacing", "0", "in.kyr"}, "write spacing must be"},
        {KYR2VGM_EXE, {"--write-spacing", "100001", "in.kyr"}, "write spacing must be"},
        {VGM2GYM_EXE, {"a", "b", "c"}, "too many arguments"},
    };
    for (const auto& c : cases) {
        const auto r = runProgram(c.exe, c.args, dir.path());
        EXPECT_EQ(r.exitStatus, kyrformats::EXIT_USAGE) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Each kyrtag case is refused before anything is written, so no output file may exist.
    EXPECT_FALSE(fs::exists(dir / "out.kyr"));

    // A loop frame the song does not have is refused; the two loop options say what they chose.
    const auto beyond = runProgram(KYR2VGM_EXE, {"--loop", "2", "in.kyr", "in.vgm"}, dir.path());
    // The song has frames 0 and 1, so loop frame 2 parses as a number but lies outside the song:
    // status 2, not the usage status.
    EXPECT_EQ(beyond.exitStatus, 2);
    EXPECT_NE(beyond.err.find("lies outside"), std::string::npos) << beyond.err;
    const auto at = runProgram(KYR2VGM_EXE, {"--loop", "1", "in.kyr", "in.vgm"}, dir.path());
    EXPECT_NE(at.out.find("loop: frame 1\n"), std::string::npos) << at.out << at.err;
    // The later --no-loop overrides the earlier --loop; OptionFormsAndOrder also shows a later
    // --loop overriding --no-loop.
    const auto none = runProgram(KYR2VGM_EXE, {"--loop", "1", "--no-loop", "in.kyr", "in.vgm"}, dir.path());
    EXPECT_NE(none.out.find("loop: none\n"), std::string::npos) << none.out << none.err;
}

// The ways a value can be given, and which of several wins, seen in the
// summaries: kyrtag's strings and loop point, kyr2vgm's clock and loop.
TEST(Programs, OptionFormsAndOrder) {
    ScratchDir dir;
    // 0x28 0xF0, then twelve 0xFF and the end mark, gives 13 stream frames, so every loop frame
    // the cases below use lies inside the song.
    Bytes stream = {0x28, 0xF0, 0xFF};
    stream.insert(stream.end(), 11, 0xFF);
    stream.push_back(0xFB);
    kyrtest::writeFile(dir / "plain.kyr", stream);
    // tagged.kyr gets title "Old" and author "Someone", the values the cases below either keep or
    // replace.
    const auto tag = runProgram(KYRTAG_EXE, {"-t", "Old", "-a", "Someone", "plain.kyr", "tagged.kyr"}, dir.path());
    ASSERT_EQ(tag.exitStatus, 0) << tag.err;
    // The copy gets a name starting with "-", used at the end to check that "--" ends option
    // parsing.
    fs::copy_file(dir / "tagged.kyr", dir / "-dash.kyr");

    struct Case {
        const char* exe;
        std::vector<std::string> args;  // the input and output follow
        std::vector<const char*> said;  // on standard output
    };
    // The forms tried are "--name=value", "--name value", short options with a separate or
    // attached value ("-cC"), and repeated options, where the last one wins.
    const std::vector<Case> cases = {
        {KYRTAG_EXE, {"--title=New", "-a", "B", "-cC"}, {"title: \"New\"", "author: \"B\"", "comment: \"C\""}},
        // An empty value empties the string and leaves the next word a file.
        {KYRTAG_EXE, {"--title="}, {"title: \"\"", "author: \"Someone\""}},
        {KYRTAG_EXE, {"--author", ""}, {"title: \"Old\"", "author: \"\""}},
        {KYRTAG_EXE, {"-t", "A", "--title", "B"}, {"title: \"B\""}},
        // Decimal, also with a leading zero (not octal).
        {KYRTAG_EXE, {"--loop", "010"}, {"loop point: frame 10"}},
        {KYRTAG_EXE, {"-l", "3", "--loop=4"}, {"loop point: frame 4"}},
        {KYR2VGM_EXE, {"--clock=03579545"}, {"two YM2203 at 3579545 Hz"}},
        {KYR2VGM_EXE, {"--loop", "2", "--no-loop", "--loop", "1"}, {"loop: frame 1\n"}},
        {KYR2VGM_EXE, {"--write-spacing=300"}, {"writes: each chip's 300 chip clocks apart\n"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // Every case reads tagged.kyr and writes out.bin, so only the options differ between
        // cases.
        args.insert(args.end(), {"tagged.kyr", "out.bin"});
        fs::remove(dir / "out.bin");  // each program's own output: never one of another kind
        const auto r = runProgram(c.exe, args, dir.path());
        // The argument list is attached to every failure in this iteration.
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        for (const char* line : c.said) EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    }

    // After "--" a word that begins with "-" is a file.
    const auto dash = runProgram(KYR2VGM_EXE, {"--no-loop", "--", "-dash.kyr", "dash.vgm"}, dir.path());
    // "-dash.kyr" after "--" is read as the input and not as an unknown option.
    EXPECT_EQ(dash.exitStatus, 0) << dash.err;
    EXPECT_TRUE(fs::exists(dir / "dash.vgm"));
}

TEST(Programs, BadInputAndUnwritableOutput) {
    ScratchDir dir;
    formatstest::VgmBuilder ym2151;
    // Header field 0x30 is the VGM's YM2151 clock, a chip vgm2gym refuses: status 2 and no GYM
    // written.
    ym2151.set(0x30, 3579545).wait(735);
    kyrtest::writeFile(dir / "arcade.vgm", ym2151.build());
    const auto chips = runProgram(VGM2GYM_EXE, {"arcade.vgm"}, dir.path());
    EXPECT_EQ(chips.exitStatus, 2);
    EXPECT_NE(chips.err.find("arcade.vgm: the VGM uses a YM2151"), std::string::npos) << chips.err;
    EXPECT_FALSE(fs::exists(dir / "arcade.gym"));

    // The file starts as a module but has only 11 bytes, too few to replay, so kyr2vgm stops with
    // status 2.
    kyrtest::writeFile(dir / "bad.kyc", Bytes{'K', 'Y', 'R', 'p', 'a', 'k', '1', '.', '1', '2', 0});
    const auto module = runProgram(KYR2VGM_EXE, {"bad.kyc", "bad.vgm"}, dir.path());
    EXPECT_EQ(module.exitStatus, 2);
    EXPECT_NE(module.err.find("cannot be replayed"), std::string::npos) << module.err;

    formatstest::VgmBuilder fine;
    fine.wait(735);
    kyrtest::writeFile(dir / "fine.vgm", fine.build());
    fs::create_directory(dir / "ro");
    // Without write permission on ro, creating the output fails, which must give status 3.
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    const auto out = runProgram(VGM2GYM_EXE, {"fine.vgm", "ro/fine.gym"}, dir.path());
    // The root user ignores directory permissions, so the status 3 check would fail when run as
    // root.
    if (::geteuid() != 0) {  // root writes anywhere
        EXPECT_EQ(out.exitStatus, 3) << out.err;
        EXPECT_NE(out.err.find("cannot create"), std::string::npos) << out.err;
    }
    // Write permission is given back so the scratch directory can be removed.
    fs::permissions(dir / "ro", fs::perms::owner_all);
    // An output path that is a directory also gives status 3, and no "folder.gym.part" may be left
    // behind.
    fs::create_directory(dir / "folder.gym");
    const auto onFolder = runProgram(VGM2GYM_EXE, {"fine.vgm", "folder.gym"}, dir.path());
    EXPECT_EQ(onFolder.exitStatus, 3) << onFolder.err;
    EXPECT_FALSE(fs::exists(dir / "folder.gym.part"));
}

TEST(Programs, DefaultOutputNamesAndConsoleLines) {
    ScratchDir dir;
    formatstest::VgmBuilder b;
    b.gd3 = formatstest::gd3Names("Title", "Game");
    // 0x52 is a YM2612 port 0 write; the song is 3 frames of key-off, then 2 frames of key-on,
    // with the loop marked at sample 2205, which is GYM frame 3.
    b.cmd({0x52, 0x28, 0x00}).wait(735 * 3).markLoop(735 * 2);
    b.cmd({0x52, 0x28, 0xF0}).wait(735 * 2);
    kyrtest::writeFile(dir / "song.vgz", formatstest::gzipBytes(b.build()));
    const auto r = runProgram(VGM2GYM_EXE, {"song.vgz"}, dir.path());
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "song.gym"));
    EXPECT_NE(r.out.find("song.vgz: VGM 1.60 (gzip), 3675 samples"), std::string::npos) << r.out;
    // 3675 samples / 735 = 5 frames; 5 / 60 s is 0.083, printed as 0.08.
    EXPECT_NE(r.out.find("song.gym: 5 frames, 0.08 s"), std::string::npos) << r.out;
    // kyrconv's stream puts two empty frames and the lead-in frame before the song, so GYM frame 3
    // becomes stream frame 6.
    EXPECT_NE(r.out.find("loop: GYM frame 3 (frame 6 of the stream kyrconv makes of it)"), std::string::npos) << r.out;

    const auto raw = runProgram(VGM2GYM_EXE, {"--raw", "song.vgz", "raw.gym"}, dir.path());
    ASSERT_EQ(raw.exitStatus, 0) << raw.err;
    const Bytes withHeader = kyrtest::readFile(dir / "song.gym");
    // --raw leaves out exactly the first 428 bytes, the GYM header; the frame data is the same
    // byte for byte.
    EXPECT_EQ(kyrtest::readFile(dir / "raw.gym"), Bytes(withHeader.begin() + 428, withHeader.end()));

    kyrtest::writeFile(dir / "s.kyr", {0x28, 0xF0, 0xFF, 0xFB});
    const auto v = runProgram(KYR2VGM_EXE, {"s.kyr"}, dir.path());
    ASSERT_EQ(v.exitStatus, 0) << v.err;
    // With no output name, kyr2vgm appends ".vgm" to the whole input name instead of replacing the
    // extension the way vgm2gym does.
    EXPECT_TRUE(fs::exists(dir / "s.kyr.vgm"));
    EXPECT_NE(v.out.find("stream, FM and SSG"), std::string::npos) << v.out;
}

// libgme's reading of a file: its length in milliseconds (intro and loop
// when the file loops), and its title.
struct GmeInfo {
    // lengthMs stays at -1 when libgme cannot open the file or give its track info, which makes
    // the ASSERT_GT checks fail.
    int lengthMs = -1;
    std::string song;
};
GmeInfo gmeInfo(const fs::path& path) {
    Music_Emu* emu = nullptr;
    GmeInfo info;
    // gme_open_file returns nullptr on success and an error string on failure.
    if (gme_open_file(path.c_str(), &emu, 44100) != nullptr) return info;
    gme_info_t* raw = nullptr;
    if (gme_track_info(emu, &raw, 0) == nullptr) {
        // When libgme reports no positive total length, the intro and loop lengths are added
        // together instead.
        info.lengthMs = raw->length > 0 ? raw->length : raw->intro_length + raw->loop_length;
        info.song = raw->song;
        gme_free_info(raw);
    }
    // The emulator is freed on both paths once it has been opened.
    gme_delete(emu);
    return info;
}

// A GYM (with its header) without its DAC writes (port 0, register 0x2A),
// and how many there were.
std::pair<Bytes, std::int64_t> withoutDacWrites(const Bytes& gym) {
    // The first 428 bytes, the header, are copied as they are; a shorter file is copied whole.
    Bytes out(gym.begin(), gym.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(gym.size(), 428)));
    std::int64_t dac = 0;
    for (std::size_t i = out.size(); i < gym.size();) {
        // GYM command lengths: 0x00 (wait) is 1 byte, 0x03 (PSG) is 2, and the port writes 0x01
        // and 0x02 are 3; for example 01 2A 80 takes 3 bytes and counts as one DAC write.
        const std::size_t length = gym[i] == 0x00 ? 1 : gym[i] == 0x03 ? 2 : 3;
        // Only port 0 register 0x2A is dropped; the same register written through 0x02 (port 1) is
        // kept.
        if (gym[i] == 0x01 && i + 1 < gym.size() && gym[i + 1] == 0x2A) {
            ++dac;
        } else {
            // The min stops a command cut off at the end of the file from reading past the buffer.
            out.insert(out.end(), gym.begin() + static_cast<std::ptrdiff_t>(i),
                       gym.begin() + static_cast<std::ptrdiff_t>(std::min(gym.size(), i + length)));
        }
        i += length;
    }
    return {out, dac};
}

std::vector<fs::path> corpusVgmFiles() {
    std::vector<fs::path> files;
    std::error_code ec;
    // With error_code overload, a missing corpus directory yields an empty list instead of an
    // exception, so the corpus tests skip.
    for (const auto& e : fs::directory_iterator(kyrtest::corpusDir() / "vgm", ec)) {
        const auto ext = e.path().extension();
        if (ext == ".vgm" || ext == ".vgz") files.push_back(e.path());
    }
    // Sorting gives the same order on every run, so "the first VGZ" always picks the same file.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(CorpusVgmSlow, GymsMatchTheCorpusAndLibgmeReadsTheirLength) {
    const auto files = corpusVgmFiles();
    // The corpus is optional; without it the slow tests are skipped, not failed.
    if (files.empty()) GTEST_SKIP() << "no VGM corpus in " << kyrtest::corpusDir();
    ScratchDir dir;
    for (const auto& vgm : files) {
        const fs::path gym = dir / (vgm.stem().string() + ".gym");
        const auto run = runProgram(VGM2GYM_EXE, {vgm.string(), gym.string()}, dir.path());
        ASSERT_EQ(run.exitStatus, 0) << vgm << run.err;

        // The corpus GYMs were made from these VGMs by the same frame rule,
        // before vgm2gym wrote the DAC streams (0x90-0x95), which every corpus
        // VGM uses: without the streams they are the same byte for byte; with
        // them, the streams' DAC writes are all that is added.
        const auto file = kyrtest::readFile(vgm);
        // The in-process conversion with default options must match what the program wrote, and
        // supplies the DAC write counts for the check below.
        const auto conversion = kyrformats::vgmToGym(file);
        const fs::path corpusGym = kyrtest::corpusDir() / gym.filename();
        if (fs::exists(corpusGym)) {
            const Bytes expected = kyrtest::readFile(corpusGym);
            // With DAC streams turned off, the converter must reproduce the corpus GYM exactly.
            EXPECT_EQ(kyrformats::vgmToGym(file, {.dacStreams = false}).gym, expected) << vgm;
            const Bytes written = kyrtest::readFile(gym);
            EXPECT_EQ(written, conversion.gym) << vgm;
            const auto [withoutDac, dacWrites] = withoutDacWrites(written);
            EXPECT_EQ(withoutDac, withoutDacWrites(expected).first) << vgm;
            // Every DAC write that is removed must be one the converter counted, from plain writes
            // or from streams.
            EXPECT_EQ(dacWrites, conversion.dacWrites + conversion.dacStreamWrites) << vgm;
            EXPECT_GT(conversion.dacStreamWrites, 0) << vgm;
        }

        // libgme reads the GYM's length from its waits (1/60 s each) and the
        // VGM's from its header: the same length within one frame.
        const GmeInfo gymInfo = gmeInfo(gym);
        const GmeInfo vgmInfo = gmeInfo(vgm);
        ASSERT_GT(gymInfo.lengthMs, 0) << gym;
        ASSERT_GT(vgmInfo.lengthMs, 0) << vgm;
        // lengthMs * 60 is an integer product divided as a double, then rounded up; for example 83
        // ms gives ceil(4.98) = 5 frames.
        const auto gmeFrames = static_cast<std::int64_t>(std::ceil(gymInfo.lengthMs * 60 / 1000.0));
        EXPECT_EQ(gmeFrames, conversion.frames) << vgm;
        // Samples round up to whole frames: 3675 gives (3675 + 734) / 735 = 5, and 3676 gives 6.
        EXPECT_EQ(conversion.frames, static_cast<std::int64_t>((conversion.samples + 734) / 735)) << vgm;
        // 17 ms is just over one 60 Hz frame (16.7 ms).
        EXPECT_LT(std::abs(gymInfo.lengthMs - vgmInfo.lengthMs), 17) << vgm;
        EXPECT_EQ(gymInfo.song, vgmInfo.song) << vgm;
    }
}

// The number in vgm2gym's "(frame N of the stream kyrconv makes of it)", or "".
std::string streamLoopFrame(const std::string& out) {
    const std::string before = "(frame ";
    const auto at = out.find(before);
    // Both parts of the text must be present; otherwise the empty result means that vgm2gym named
    // no stream loop frame.
    if (at == std::string::npos || out.find(" of the stream kyrconv makes", at) == std::string::npos) return {};
    const auto start = at + before.size();
    // The number runs up to the next space: "(frame 6 of the stream" gives "6".
    return out.substr(start, out.find(' ', start) - start);
}

// The road of the README, on a compressed corpus song: VGZ -> GYM -> stream
// -> tagged stream -> module -> VGM, and the stream's VGM too.
TEST(CorpusVgmSlow, FromVgzToModuleAndToVgm) {
    const auto files = corpusVgmFiles();
    const auto vgz = std::find_if(files.begin(), files.end(), [](const fs::path& p) { return p.extension() == ".vgz"; });
    // The first corpus file whose conversion names a kyrconv loop frame; it can be the same file
    // as the VGZ, and then that file is run twice.
    const auto looped = std::find_if(files.begin(), files.end(), [](const fs::path& p) {
        const auto r = kyrformats::vgmToGym(kyrtest::readFile(p));
        return r.ok() && r.kyrconvLoopFrame.has_value();
    });
    if (vgz == files.end() || looped == files.end()) GTEST_SKIP() << "no VGZ or looped VGM in the corpus";
    for (const fs::path& song : {*vgz, *looped}) {
        SCOPED_TRACE(song.string());
        ScratchDir dir;
        fs::copy_file(song, dir / song.filename());
        const std::string name = song.filename().string();

        const auto gym = runProgram(VGM2GYM_EXE, {name, "song.gym"}, dir.path());
        ASSERT_EQ(gym.exitStatus, 0) << gym.err;
        const std::string loopFrame = streamLoopFrame(gym.out);
        const bool hasLoop = !loopFrame.empty();

        // kyrconv always writes out.kyr in the working directory; its messages are shown from
        // standard output.
        const auto conv = runProgram(KYRCONV_EXE, {"song.gym"}, dir.path());
        ASSERT_EQ(conv.exitStatus, 0) << conv.out;
        ASSERT_TRUE(fs::exists(dir / "out.kyr"));

        std::vector<std::string> tagArgs = {"--title", "Corpus song", "--author", "Someone", "--comment", "from " + name};
        if (hasLoop) tagArgs.insert(tagArgs.end(), {"--loop", loopFrame});
        tagArgs.insert(tagArgs.end(), {"out.kyr", "song.kyr"});
        const Bytes plain = kyrtest::readFile(dir / "out.kyr");
        const auto tag = runProgram(KYRTAG_EXE, tagArgs, dir.path());
        ASSERT_EQ(tag.exitStatus, 0) << tag.err;
        // kyrtag writes a separate file and leaves its input unchanged.
        EXPECT_EQ(kyrtest::readFile(dir / "out.kyr"), plain);  // the input stays as it was

        const auto pak = runProgram(KYRPAK_EXE, {"song.kyr"}, dir.path());
        ASSERT_EQ(pak.exitStatus, 0) << pak.out;
        const Bytes stream = kyrtest::readFile(dir / "song.kyr");
        const Bytes module = kyrtest::readFile(dir / "song.kyc");
        // The module must replay the same as the tagged stream it was compiled from.
        const auto report = kyrplayer::verifyModule(module, stream);
        EXPECT_TRUE(report.ok()) << report.firstProblem();
        EXPECT_EQ(kyrplayer::readModule(module).headerStrings,
                  (std::vector<std::string>{"Corpus song", "Someone", "from " + name}));

        const auto vgmModule = runProgram(KYR2VGM_EXE, {"song.kyc", "module.vgm"}, dir.path());
        ASSERT_EQ(vgmModule.exitStatus, 0) << vgmModule.err;
        const auto vgmStream = runProgram(KYR2VGM_EXE, {"song.kyr", "stream.vgm"}, dir.path());
        ASSERT_EQ(vgmStream.exitStatus, 0) << vgmStream.err;

        const auto streamFrames = kyrplayer::readStream(stream).frameCount;
        const auto m = kyrformats::readVgmFile(kyrtest::readFile(dir / "module.vgm"));
        const auto s = kyrformats::readVgmFile(kyrtest::readFile(dir / "stream.vgm"));
        ASSERT_TRUE(m.ok() && s.ok()) << m.errorMessage() << s.errorMessage();
        EXPECT_EQ(s.samples, static_cast<std::uint64_t>(streamFrames) * 735);
        // The module's VGM has one more frame: its leading empty frame.
        EXPECT_EQ(m.samples, static_cast<std::uint64_t>(streamFrames + 1) * 735);
        EXPECT_EQ(m.gd3.fields[kyrformats::GD3_TRACK], "Corpus song");
        if (hasLoop) {
            const std::int64_t frame = std::stoll(loopFrame);
            EXPECT_EQ(s.header.loopSamples, static_cast<std::uint32_t>((streamFrames - frame) * 735));
            // The module shifts both the loop frame and the end by one frame, so the loop length
            // comes out the same as the stream's.
            EXPECT_EQ(m.header.loopSamples, static_cast<std::uint32_t>((streamFrames - frame) * 735));
        }
        // The song lasts as long as the VGM it came from, give or take the
        // frames that kyrconv adds at the start and the end.
        const auto source = kyrformats::vgmToGym(kyrtest::readFile(song));
        // A margin of 4 frames covers the frames kyrconv adds at the start and end.
        EXPECT_LE(std::llabs(streamFrames - source.frames), 4) << streamFrames << " " << source.frames;
    }
}

}  // namespace
