// kyr build and kyr info, through the built program: the same modules as the
// single-step programs, every song's failure its own, nothing half-written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

#include "../formats/vgm_builder.hpp"
#include "kyr/number_text.hpp"
#include "kyrbuild/song_report.hpp"
#include "kyrbuild/text_width.hpp"
#include "kyrformats/gym_to_vgm.hpp"
#include "kyrformats/vgm_reader.hpp"
#include "kyrformats/vgm_to_gym.hpp"
#include "kyrplayer/module_file.hpp"
#include "kyrplayer/replay.hpp"
#include "kyrplayer/stream.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using kyrtest::Bytes;
using kyrtest::runProgram;
using kyrtest::ScratchDir;

namespace {

// Gathers every file in the corpus's vgm folder, sorted so the songs are passed to the programs
// and checked in a fixed order. The error_code overload means a missing corpus folder gives an
// empty list instead of throwing, and the callers then skip their test.
std::vector<fs::path> corpusSongs() {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(kyrtest::corpusDir() / "vgm", ec)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Lists the regular files under `dir` as relative paths, subfolders included, sorted so a whole
// folder can be compared with one expected vector. Folders themselves are left out, so an empty
// folder made by a run would not show here.
std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.is_regular_file()) names.push_back(fs::relative(e.path(), dir).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

nlohmann::json parseJson(const std::string& text) {
    // The non-throwing parse (no callback, exceptions off) gives a discarded value on bad text,
    // which the expectation reports with the text itself instead of the test aborting on an
    // exception.
    const auto document = nlohmann::json::parse(text, nullptr, false);
    EXPECT_FALSE(document.is_discarded()) << text;
    return document;
}

// Finds the song whose input ends with `suffix`, so a bare file name matches an input the report
// gives with its folder, such as a song found in a subfolder.
const nlohmann::json& songNamed(const nlohmann::json& document, const std::string& suffix) {
    for (const auto& song : document["songs"]) {
        const std::string input = song["input"];
        if (input.size() >= suffix.size() && input.compare(input.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return song;
        }
    }
    // A reference is returned, so the fallback must outlive the call; a function-local static null
    // value serves every miss, and ADD_FAILURE marks the test failed while letting it go on.
    static const nlohmann::json none;
    ADD_FAILURE() << "no song " << suffix << " in " << document.dump();
    return none;
}

// A GYM log of `frames` frames of three new total levels on channel 1 each:
// music whose channel code outgrows a module's 16-bit offsets.
Bytes endlessGym(int frames) {
    // A fixed seed makes every run write the same log, so the failure message checked later is the
    // same each time.
    std::mt19937 random(11);
    Bytes gym(kyr::GYM_HEADER_SIZE, 0);
    std::copy_n("GYMX", 4, gym.begin());
    // Each frame adds three writes of three bytes led by 0x01 and one closing 0x00, ten bytes a
    // frame; 12000 frames give 120000 bytes after the header, and at 60 frames a second they last
    // 200 s, the 3:20 the failure names.
    for (int frame = 0; frame < frames; ++frame) {
        for (const int reg : {0x40, 0x44, 0x48}) {
            // Masking with 0x7F keeps each written value in 0 to 127, so a new level is written
            // every frame rather than a repeat.
            gym.insert(gym.end(), {0x01, static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(random() & 0x7F)});
        }
        gym.push_back(0x00);
    }
    return gym;
}

// Needs ../shared/corpus.  Every corpus VGM through kyr build gives the module
// of vgm2gym, kyrconv, kyrtag (the VGM's title, author, game and loop) and
// kyrpak --partial-keys auto (kyr build's default); two songs at once give
// the same as one after the other.
TEST(KyrBuild, ModulesMatchTheSingleStepPrograms) {
    // The corpus is optional; without it the whole comparison is skipped, not failed.
    const auto songs = corpusSongs();
    if (songs.empty()) GTEST_SKIP() << "no VGM corpus in " << kyrtest::corpusDir();
    const ScratchDir dir;
    nlohmann::json built;
    // -j 2 with --fm-only: kyrpak's module; -j 1 with the voices: kyrpak --ssg's.
    for (const auto& jobs : {"1", "2"}) {
        const fs::path out = dir / (std::string("out-j") + jobs);
        std::vector<std::string> args{"build", "-q", "--json", "--keep-stream", "-j", jobs, "-o", out.string()};
        if (std::string(jobs) == "2") args.push_back("--fm-only");
        for (const auto& song : songs) args.push_back(song.string());
        const auto run = runProgram(KYR_EXE, args, dir.path());
        ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
        built = parseJson(run.out);
    }
    for (const auto& song : songs) {
        SCOPED_TRACE(song.filename().string());
        const fs::path work = dir / ("chain-" + song.stem().string());
        fs::create_directories(work);
        // The single-step chain runs in its own folder per song, since each program writes fixed
        // names (song.gym, out.kyr, song.kyr, song.kyc) that would clash between songs.
        ASSERT_EQ(runProgram(VGM2GYM_EXE, {song.string(), "song.gym"}, work).exitStatus, 0);
        const auto converted = runProgram(KYRCONV_EXE, {"song.gym"}, work);
        ASSERT_EQ(converted.exitStatus, 0);
        // The DAC writes kyrconv says it dropped (its count has thousands separators).
        std::string dropped;
        // kyrconv's stderr holds "dropped " and a count with thousands separators; the loop starts
        // after those eight characters, copies digits up to the next space and skips commas, so
        // "dropped 1,234 " gives 1234. With no such text the build must report 0.
        if (const auto at = converted.err.find("dropped "); at != std::string::npos) {
            for (std::size_t i = at + 8; i < converted.err.size() && converted.err[i] != ' '; ++i) {
                if (converted.err[i] != ',') dropped += converted.err[i];
            }
        }
        EXPECT_EQ(songNamed(built, song.filename().string())["warnings"]["dacWritesDropped"],
                  dropped.empty() ? 0 : std::stoll(dropped));
        const auto conversion = kyrformats::vgmToGym(kyrtest::readFile(song));
        // The tag arguments are taken from the VGM's own GD3 fields, track, author and game, the
        // same ones kyr build is expected to carry into its stream.
        std::vector<std::string> tag{"--title", conversion.tag.pick(kyrformats::GD3_TRACK),
                                     "--author", conversion.tag.pick(kyrformats::GD3_AUTHOR),
                                     "--comment", conversion.tag.pick(kyrformats::GD3_GAME)};
        // The loop is passed only when the conversion found one, so a song without a loop is
        // tagged without --loop.
        if (conversion.kyrconvLoopFrame) tag.insert(tag.end(), {"--loop", std::to_string(*conversion.kyrconvLoopFrame)});
        // kyrtag reads kyrconv's out.kyr and writes song.kyr, the stream both kyrpak runs then
        // pack.
        tag.insert(tag.end(), {"out.kyr", "song.kyr"});
        ASSERT_EQ(runProgram(KYRTAG_EXE, tag, work).exitStatus, 0);
        ASSERT_EQ(runProgram(KYRPAK_EXE, {"--partial-keys", "auto", "song.kyr"}, work).exitStatus, 0);
        // Each kyrpak run writes song.kyc, so the plain module is read before the --ssg run
        // replaces it.
        const Bytes module = kyrtest::readFile(work / "song.kyc");
        ASSERT_EQ(runProgram(KYRPAK_EXE, {"--ssg", "--partial-keys", "auto", "song.kyr"}, work).exitStatus, 0);
        const Bytes extended = kyrtest::readFile(work / "song.kyc");
        for (const auto& jobs : {"1", "2"}) {
            const fs::path out = dir / (std::string("out-j") + jobs);
            // The kept stream must be the chain's song.kyr for both job counts, so neither -j nor
            // --fm-only changes the stream.
            EXPECT_TRUE(kyrtest::readFile(out / (song.stem().string() + ".kyr")) == kyrtest::readFile(work / "song.kyr"));
        }
        EXPECT_TRUE(kyrtest::readFile(dir / "out-j2" / (song.stem().string() + ".kyc")) == module) << "--fm-only";
        const Bytes built = kyrtest::readFile(dir / "out-j1" / (song.stem().string() + ".kyc"));
        const kyrplayer::ModuleFile read = kyrplayer::readModule(built);
        ASSERT_TRUE(read.extension.present());
        // With channel 3's mode 0 the whole module must equal kyrpak --ssg's; otherwise only the
        // voices after the extension table are compared.
        if (read.extension.channel3Modes[0] == 0) {
            EXPECT_TRUE(built == extended) << "with the voices";
        } else {
            // Channel 3's mode reorders FM codes; the voices are kyrpak --ssg's all the same.
            const std::size_t voices = read.extension.position + kyr::EXTENSION_TABLE_SIZE;
            const std::size_t theirs = kyrplayer::readModule(extended).extension.position + kyr::EXTENSION_TABLE_SIZE;
            EXPECT_TRUE(Bytes(built.begin() + static_cast<std::ptrdiff_t>(voices), built.end()) ==
                        Bytes(extended.begin() + static_cast<std::ptrdiff_t>(theirs), extended.end()));
        }
    }
}

// A folder of good and bad songs: each bad one fails on its own with its
// reason, the others are converted, no partial file is left, status 1.
TEST(KyrBuild, BadSongsFailAloneAndLeaveNothingHalfWritten) {
    const ScratchDir dir;
    const fs::path songs = dir / "songs";
    fs::create_directories(songs / "sub");
    // Five songs go in: the demo VGZ, the demo GYM in a subfolder and three bad ones; notes.txt
    // and old.kyc are not counted as songs.
    kyrtest::writeFile(songs / "demo.vgz", kyrtest::readFile(fs::path(KYR_SOURCE_DIR) / "demo" / "demo.vgz"));
    kyrtest::writeFile(songs / "sub" / "demo-log.gym", kyrtest::readFile(fs::path(KYR_SOURCE_DIR) / "demo" / "demo.gym"));
    kyrtest::writeFile(songs / "notes.txt", kyrtest::bytes({'h', 'e', 'l', 'l', 'o', '\n'}));
    formatstest::VgmBuilder psgOnly;
    // The header gives only a PSG clock, so the song has no YM2612 and must fail with that reason.
    psgOnly.fields = {{0x0C, 3579545}};
    // One write followed by a wait of 735 × 10 samples, ten frames at the VGM's 44100 samples a
    // second, so the file has some length.
    psgOnly.cmd({0x50, 0x9F}).wait(735 * 10);
    kyrtest::writeFile(songs / "psg-only.vgm", psgOnly.build());
    const Bytes vgz = kyrtest::readFile(fs::path(KYR_SOURCE_DIR) / "demo" / "demo.vgz");
    // Keeping only the first half of the compressed bytes cuts the gzip stream, so reading the
    // song fails at decompression.
    kyrtest::writeFile(songs / "damaged.vgz", Bytes(vgz.begin(), vgz.begin() + static_cast<std::ptrdiff_t>(vgz.size() / 2)));
    kyrtest::writeFile(songs / "endless.gym", endlessGym(12000));
    // Outputs of an earlier run are passed over, not taken for songs.
    kyrtest::writeFile(songs / "old.kyc", kyrtest::bytes({'K', 'Y', 'R', 'p', 'a', 'k', '1', '.', '1', '2'}));

    // Without -o the outputs go beside each song, which is why the expected file list below has
    // demo.kyc and sub/demo-log.kyc next to their inputs.
    const auto run = runProgram(KYR_EXE, {"build", "--json", "songs"}, dir.path());
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    const auto document = parseJson(run.out);
    EXPECT_EQ(document["songs"].size(), 5u) << run.out;
    EXPECT_EQ(document["converted"], 2);
    EXPECT_EQ(document["failed"], 3);
    // Only notes.txt is listed: old.kyc is neither a song nor a passed-over file in the report.
    EXPECT_EQ(document["passedOver"], nlohmann::json::parse(R"([{"input": "notes.txt", "reason": "not a song"}])"));
    EXPECT_TRUE(songNamed(document, "demo.vgz")["verified"].get<bool>());
    EXPECT_TRUE(songNamed(document, "demo-log.gym")["ok"].get<bool>());
    const struct {
        const char* song;
        const char* reason;
    } failures[] = {
        {"psg-only.vgm", "no YM2612"},
        {"damaged.vgz", "decompress"},
        {"endless.gym", "of the song's 3:20 fit; --best does not make it fit either"},
    };
    for (const auto& failure : failures) {
        const auto& song = songNamed(document, failure.song);
        EXPECT_FALSE(song["ok"].get<bool>()) << failure.song;
        const std::string error = song["error"].is_string() ? song["error"].get<std::string>() : "";
        EXPECT_NE(error.find(failure.reason), std::string::npos) << failure.song << ": " << error;
    }
    // The message for the long log must name the SSG voices as the part beyond reach and say
    // --fm-only does not help either.
    const std::string tooLong = songNamed(document, "endless.gym")["error"];
    // The voices count: they are the last part beyond the reach.
    EXPECT_NE(tooLong.find("too long for a module: FM 2 to the SSG voices would start beyond"), std::string::npos)
        << tooLong;
    EXPECT_NE(tooLong.find("; --fm-only does not make it fit either"), std::string::npos) << tooLong;
    // The only new files are the two good songs' modules; the three failed songs leave no output
    // and no part file.
    EXPECT_EQ(filesIn(songs), (std::vector<std::string>{"damaged.vgz", "demo.kyc", "demo.vgz", "endless.gym", "notes.txt",
                                                        "old.kyc", "psg-only.vgm", "sub/demo-log.gym",
                                                        "sub/demo-log.kyc"}));
}

TEST(KyrBuild, NeverReplacesAnOutputWithoutForce) {
    const ScratchDir dir;
    kyrtest::writeFile(dir / "demo.vgz", kyrtest::readFile(fs::path(KYR_SOURCE_DIR) / "demo" / "demo.vgz"));
    // A file with the output's name that kyr build did not write must block the song.
    kyrtest::writeFile(dir / "demo.kyc", kyrtest::bytes({1, 2, 3}));
    const auto refused = runProgram(KYR_EXE, {"build", "demo.vgz"}, dir.path());
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.out.find("exists already"), std::string::npos) << refused.out;
    // The refused run must leave the foreign file byte for byte.
    EXPECT_EQ(kyrtest::readFile(dir / "demo.kyc"), kyrtest::bytes({1, 2, 3}));

    const auto forced = runProgram(KYR_EXE, {"build", "--force", "--preview", "demo.vgz"}, dir.path());
    EXPECT_EQ(forced.exitStatus, 0) << forced.out << forced.err;
    EXPECT_GT(fs::file_size(dir / "demo.kyc"), 100u);
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"demo.kyc", "demo.preview.vgm", "demo.vgz"}));
}

// The overrides name one song's tags; the stream carries them as kyrtag writes them.
TEST(KyrBuild, OverridesApplyToASingleSong) {
    const ScratchDir dir;
    kyrtest::writeFile(dir / "a.vgz", kyrtest::readFile(fs::path(KYR_SOURCE_DIR) / "demo" / "demo.vgz"));
    kyrtest::writeFile(dir / "b.gym", kyrtest::readFile(fs::path(KYR_SOURCE_DIR) / "demo" / "demo.gym"));
    // --title names one song's tags, so with two songs it is a usage error, status 2, and nothing
    // is written.
    const auto two = runProgram(KYR_EXE, {"build", "--title", "T", "a.vgz", "b.gym"}, dir.path());
    EXPECT_EQ(two.exitStatus, 2);
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a.vgz", "b.gym"}));

    const auto one = runProgram(KYR_EXE, {"build", "--keep-stream", "--title", "T", "--author", "A", "--no-loop", "a.vgz"},
                                dir.path());
    ASSERT_EQ(one.exitStatus, 0) << one.out << one.err;
    const Bytes stream = kyrtest::readFile(dir / "a.kyr");
    // The std::string constructor with a length keeps the embedded NULs; the stream starts with
    // the tag block, title T and author A each ended by a NUL.
    const std::string header(stream.begin(), stream.begin() + 12);
    EXPECT_EQ(header, std::string("KYRDT\0A\0kyrc", 12));
    // With --no-loop the stream must hold no 0xFA byte, which the message ties to a loop point.
    EXPECT_EQ(std::count(stream.begin(), stream.end(), 0xFA), 0) << "no loop point";

    // --loop with --no-loop, a clock of 12 and a clock written in hex are each refused as usage
    // errors, status 2.
    EXPECT_EQ(runProgram(KYR_EXE, {"build", "--loop", "3", "--no-loop", "a.vgz"}, dir.path()).exitStatus, 2);
    EXPECT_EQ(runProgram(KYR_EXE, {"build", "--clock", "12", "a.vgz"}, dir.path()).exitStatus, 2);
    EXPECT_EQ(runProgram(KYR_EXE, {"build", "--clock", "0x3D0900", "a.vgz"}, dir.path()).exitStatus, 2);
    // Numbers are decimal, a leading zero included.
    ASSERT_EQ(runProgram(KYR_EXE, {"build", "--force", "--keep-stream", "--loop", "010", "a.vgz"}, dir.path()).exitStatus, 0);
    EXPECT_EQ(kyrplayer::readStream(kyrtest::readFile(dir / "a.kyr")).loopPoints, std::vector<std::int64_t>{10});
    // With no input at all the run is a usage error.
    EXPECT_EQ(runProgram(KYR_EXE, {"build"}, dir.path()).exitStatus, 2);
}

// A song whose only DAC writes come from a DAC stream (0x90-0x95): four
// writes of a data block, with an FM note so that it is a song.
Bytes dacStreamSong() {
    formatstest::VgmBuilder song;
    // The data block, stream setup and start commands give the song its only DAC writes, so the
    // count of 4 checked below comes from following the stream, not from direct DAC writes.
    song.cmd({0x67, 0x66, 0x00, 5, 0, 0, 0, 0x10, 0x11, 0x12, 0x13, 0x14});
    song.cmd({0x90, 0x00, 0x02, 0x00, 0x2A}).cmd({0x91, 0x00, 0x00, 0x01, 0x00});
    song.cmd({0x92, 0x00, 120, 0, 0, 0});
    // These FM register writes give the one note that makes the file count as a song rather than
    // drums alone.
    song.cmd({0x52, 0xA4, 0x22, 0x52, 0xA0, 0x69, 0x52, 0x28, 0xF0});
    song.cmd({0x93, 0x00, 0, 0, 0, 0, 0x01, 4, 0, 0, 0}).wait(735 * 3);
    return song.build();
}

// kyr info agrees with kyr build: DAC writes counted alike (streams
// included), a preview read as the VGM it is, a module's length and loop,
// and status 1 for what cannot be read or replayed.
TEST(KyrInfo, TellsKindsAndFactsAsTheBuildSeesThem) {
    const ScratchDir dir;
    kyrtest::writeFile(dir / "demo.vgz", kyrtest::readFile(fs::path(KYR_SOURCE_DIR) / "demo" / "demo.vgz"));
    kyrtest::writeFile(dir / "drums.vgm", dacStreamSong());
    const auto built = runProgram(KYR_EXE, {"build", "--json", "--keep-stream", "--preview", "demo.vgz", "drums.vgm"},
                                  dir.path());
    ASSERT_EQ(built.exitStatus, 0) << built.out << built.err;
    // The four block writes played through the DAC stream count as dropped, the same number kyr
    // info must show below.
    EXPECT_EQ(songNamed(parseJson(built.out), "drums.vgm")["warnings"]["dacWritesDropped"], 4);
    const Bytes module = kyrtest::readFile(dir / "demo.kyc");
    // The first 300 bytes of a real module: info must report the layout broken and status 1 rather
    // than read past the end.
    kyrtest::writeFile(dir / "cut.kyc", Bytes(module.begin(), module.begin() + 300));
    kyrtest::writeFile(dir / "notes.txt", kyrtest::bytes({'h', 'i'}));
    const struct {
        const char* file;
        int status;
        std::vector<const char*> lines;
    } cases[] = {
        {"demo.vgz", 0, {"demo.vgz: gzip-compressed data", "title: \"KYR demo\"", "author: \"KYR project\""}},
        {"drums.vgm", 0, {"DAC writes: 4 (drums and samples: not in a module)"}},
        {"demo.kyr", 0, {"demo.kyr: a KYR stream", "length: 0:14 (833 frames)", "loop: frame 132"}},
        {"demo.kyc", 0, {"demo.kyc: a module", "length: 0:14 (833 frames)", "loop: frame 132", "layout: sound"}},
        {"demo.preview.vgm", 0, {"a preview of a module (two YM2203s)", "loop: yes", "length: 0:14"}},
        {"cut.kyc", 1, {"layout: broken", "lies outside the file"}},
        {"notes.txt", 1, {}},
    };
    // Each case checks the status and that every listed line appears somewhere in the output;
    // notes.txt lists none and checks only status 1.
    for (const auto& c : cases) {
        const auto run = runProgram(KYR_EXE, {"info", c.file}, dir.path());
        EXPECT_EQ(run.exitStatus, c.status) << c.file << "\n" << run.out;
        for (const char* expected : c.lines) {
            EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
        }
    }
}

// Needs ../shared/corpus.  The songs whose drums are DAC streams: kyr info
// counts what kyr build drops.
TEST(KyrInfoSlow, DacWritesOfTheCorpusAsTheBuildCountsThem) {
    const ScratchDir dir;
    std::vector<std::string> songs;
    // Only the named corpus songs that exist are used; the test is skipped when none is found.
    for (const char* name : {"pantry.vgz", "sonic.vgm", "bad_apple_pcm.vgm"}) {
        if (fs::exists(kyrtest::corpusDir() / "vgm" / name)) songs.push_back((kyrtest::corpusDir() / "vgm" / name).string());
    }
    if (songs.empty()) GTEST_SKIP() << "no VGM corpus in " << kyrtest::corpusDir();
    std::vector<std::string> args{"build", "-q", "--json", "-o", "out"};
    args.insert(args.end(), songs.begin(), songs.end());
    // The build's status is not checked; only its JSON counts are compared with kyr info.
    const auto built = runProgram(KYR_EXE, args, dir.path());
    const auto document = parseJson(built.out);
    for (const auto& song : songs) {
        const auto info = runProgram(KYR_EXE, {"info", song}, dir.path());
        const std::int64_t dropped = songNamed(document, fs::path(song).filename().string())["warnings"]["dacWritesDropped"];
        EXPECT_GT(dropped, 0) << song;
        // info must print the same count with grouped digits followed by a space, so a longer
        // number starting with the same digits does not match.
        EXPECT_NE(info.out.find("DAC writes: " + kyr::groupDigits(static_cast<std::uint64_t>(dropped)) + " "),
                  std::string::npos)
            << song << "\n" << info.out;
    }
}

TEST(SongReport, TableAndLength) {
    // Lengths round to the nearest second, 52.8 s to 0:53, and minutes do not roll over into
    // hours, 3600 s being 60:00.
    EXPECT_EQ(kyr::lengthText(52.8), "0:53");
    EXPECT_EQ(kyr::lengthText(3600), "60:00");
    kyrbuild::SongReport good;
    good.input = "a.vgm";
    // 61 s prints as 1:01; 247 module bytes of 1000 stream bytes give the 24.7 % column.
    good.seconds = 61;
    good.streamBytes = 1000;
    good.moduleBytes = 247;
    good.verified = true;
    good.warnings.partialKeyMasks[2] = 3;
    // Frame 40 is 0.67 s, shown rounded as 0:01 next to the frame.
    good.warnings.firstPartialKeyFrame[2] = 40;
    kyrbuild::SongReport bad;
    bad.input = "b.vgm";
    bad.error = "not a song";
    // No passed-over files and no JSON; the failed song shows as its name and error and counts in
    // the summary.
    const std::string table = kyrbuild::formatTable({good, bad}, {}, false);
    EXPECT_NE(table.find("1:01"), std::string::npos) << table;
    EXPECT_NE(table.find("24.7 %"), std::string::npos) << table;
    EXPECT_NE(table.find("3 key writes for some operators only (FM 3: 3 from 0:01 (frame 40)) are not in the module"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("b.vgm: not a song"), std::string::npos) << table;
    EXPECT_NE(table.find("1 of 2 songs converted, 1 failed"), std::string::npos) << table;
}

// Each warning says what the module lacks and what to do, with times next
// to frames, FM 1-6 and grouped digits.
TEST(SongReport, WarningsSayWhatIsLostAndWhatToDo) {
    // Each case starts from default warnings and sets only its own fields, so exactly one warning
    // line is expected from each.
    const auto warn = [](auto set) {
        kyrbuild::SongWarnings warnings;
        set(warnings);
        return warnings;
    };
    const struct {
        kyrbuild::SongWarnings warnings;
        const char* kind;
        const char* text;
    } cases[] = {
        {warn([](auto& w) { w.dacWritesDropped = 3571555; }), "dacDropped",
         "the drums are not in the module (3,571,555 DAC writes): a YM2203 has no DAC"},
        {warn([](auto& w) {
             w.partialKeyMasks[0] = 36;
             // Frame 4000 is 66.7 s, shown as 1:07; digits are grouped, 4,000.
             w.firstPartialKeyFrame[0] = 4000;
             w.partialNoteStarts = 36;
         }),
         "partialKeys",
         "36 key writes for some operators only (FM 1: 36 from 1:07 (frame 4,000)) are not in the module: 36 notes "
         "they start from silence are silent (--partial-keys auto keeps them)"},
        {warn([](auto& w) {
             w.partialKeyMasks[1] = 5;
             w.firstPartialKeyFrame[1] = 60;
             // With auto, the 2 notes started from silence are keyed on in full and the other 3
             // masks are dropped.
             w.partialKeys = kyr::PartialKeys::keyedOnFromSilence;
             w.partialNoteStarts = 2;
         }),
         "partialKeys",
         "5 key writes for some operators only (FM 2: 5 from 0:01 (frame 60)): the 2 notes they start from silence "
         "key the whole channel on, the rest are not in the module"},
        {warn([](auto& w) {
             w.partialKeyMasks[1] = 5;
             w.firstPartialKeyFrame[1] = 60;
             w.partialKeys = kyr::PartialKeys::keyedOnFromSilence;
         }),
         "partialKeys",
         "5 key writes for some operators only (FM 2: 5 from 0:01 (frame 60)) are not in the module: no note starts "
         "with them"},
        {warn([](auto& w) {
             // Two rekeys on channel index 2 and one on 3 are shown as FM 3 and FM 4, counted per
             // channel with each channel's first frame; frame 1200 is 0:20.
             w.soundingRekeys.add(2, 120);
             w.soundingRekeys.add(2, 130);
             w.soundingRekeys.add(3, 1200);
         }),
         "rekeys",
         "3 key-ons of sounding channels restart their notes (FM 3: 2 from 0:02 (frame 120), FM 4: 1 from 0:20 "
         "(frame 1,200)): --no-rekey leaves them out"},
        {warn([](auto& w) {
             w.soundingRekeys.add(0, 5);
             // With --no-rekey the warning counts keyDupsKilled, the key-ons left out, and the
             // sounding rekeys themselves are not reported.
             w.rekeySounding = false;
             w.keyDupsKilled = 1;
         }),
         "rekeysLeftOut", "1 key-on of a sounding channel left out (--no-rekey): those notes do not restart"},
        {warn([](auto& w) { w.loopRekeys.add(0, 132); }), "loopRekeys",
         "at the loop, 1 key-on restarts a note that the song's end leaves sounding (FM 1: 1 from 0:02 (frame 132))"},
        {warn([](auto& w) {
             w.loopRekeys.add(0, 132);
             w.loopRekeys.add(4, 140);
             // At the loop, --no-rekey still keeps these key-ons, and the text says why: the first
             // pass needs them.
             w.rekeySounding = false;
         }),
         "loopRekeys",
         "at the loop, 2 key-ons restart notes that the song's end leaves sounding (FM 1: 1 from 0:02 (frame 132), FM 5: "
         "1 from 0:02 (frame 140)): --no-rekey keeps them, the song's first pass needs them"},
        {warn([](auto& w) { w.cancelledKeyOns.add(5, 3); }), "cancelledKeyOns",
         "1 frame keys a channel on and off (FM 6: 1 from 0:00 (frame 3)): the module keys off only, as the chip "
         "ends the frame silent"},
        {warn([](auto& w) {
             w.partialKeyMasks[5] = 1;
             w.firstPartialKeyFrame[5] = 7;
             w.partialKeys = kyr::PartialKeys::keyedOn;
         }),
         "partialKeys", "1 key write for some operators only (FM 6: 1 from 0:00 (frame 7)) key the whole channel on"},
        {warn([](auto& w) { w.loopFrames = 24; }), "shortLoop",
         "the loop replays only the last 0.40 s (24 frames): check the loop point (--loop FRAME, --no-loop)"},
        {warn([](auto& w) { w.noLoop = true; }), "noLoop",
         "no loop: the preview plays once; the Z80 players go round from the start unless built to play once (--loop FRAME sets a loop)"},
        {warn([](auto& w) { w.unknownGymCommand = 7; }), "gymUnknownCommand",
         "the log stops at unknown command 7: the music after it is not in the module"},
    };
    for (const auto& c : cases) {
        // Every case must give exactly one line of the expected kind and text.
        const auto lines = kyrbuild::warningLines(c.warnings);
        ASSERT_EQ(lines.size(), 1u) << c.kind;
        EXPECT_EQ(lines[0].kind, c.kind);
        EXPECT_EQ(lines[0].text, c.text);
    }
    // A 60-frame loop, one second, gives no warning, and warningsText shows "-" when there is
    // none.
    EXPECT_EQ(kyrbuild::warningsText(warn([](auto& w) { w.loopFrames = 60; })), "-") << "a second is loop enough";
    // With auto, masks that start every note they come with leave nothing out.
    EXPECT_EQ(kyrbuild::warningsText(warn([](auto& w) {
                  // Both masks start notes from silence under auto, so all are kept and nothing is
                  // warned.
                  w.partialKeyMasks[0] = 2;
                  w.partialKeys = kyr::PartialKeys::keyedOnFromSilence;
                  w.partialNoteStarts = 2;
              })),
              "-");
}

// The table: names padded by the columns they take on a terminal, a title
// column, the album's totals.
TEST(SongReport, TableLinesUpWideNames) {
    std::vector<kyrbuild::SongReport> reports(3);
    const char* names[] = {"ソニック.vgm", "Grüße.vgz", "Disc 1/pantry.vgm"};
    for (std::size_t i = 0; i < reports.size(); ++i) {
        reports[i].input = names[i];
        // Index 0 has a Japanese title and file name, whose characters take two terminal columns
        // each, so padding by bytes or by code points would misalign the columns.
        reports[i].tags[0] = i == 0 ? "グリーンヒル" : "Title";
        reports[i].seconds = 30;
        reports[i].streamBytes = 10000;
        reports[i].moduleBytes = 2500;
        reports[i].verified = true;
    }
    const auto table = kyrtest::lines(kyrbuild::formatTable(reports, {{"readme.txt", "not a song"}}, false));
    ASSERT_GE(table.size(), 6u);
    // Every row's "length" column ends in the same terminal column.
    const auto lengthEnd = [](const std::string& line, const std::string& cell) {
        const auto at = line.find(cell);
        // The display width of the line up to the end of the cell gives the terminal column where
        // the cell ends.
        return kyrbuild::displayWidth(line.substr(0, at + cell.size()));
    };
    // Row 0 is the header, rows 1 to 3 the songs, row 4 the totals, and the last line the
    // passed-over files.
    const std::size_t header = lengthEnd(table[0], "length");
    for (int row = 1; row <= 3; ++row) EXPECT_EQ(lengthEnd(table[static_cast<std::size_t>(row)], "0:30"), header) << table[row];
    EXPECT_EQ(table[4].rfind("total", 0), 0u) << table[4];
    // Totals of three 30 s songs: 1:30, 30,000 stream bytes, 7,500 module bytes, and 7500 of 30000
    // is 25.0 %.
    EXPECT_NE(table[4].find("1:30  30,000   7,500    -     25.0 %"), std::string::npos) << table[4];
    EXPECT_NE(table[1].find("グリーンヒル"), std::string::npos);
    EXPECT_EQ(table.back(), "1 file passed over: readme.txt (not a song)");
}

}  // namespace

namespace {

// The preview loops where the song loops: the demo's VGZ loops, and with
// --no-loop neither the stream nor the preview does.
TEST(KyrBuild, PreviewLoopsWhereTheSongLoops) {
    const ScratchDir dir;
    kyrtest::writeFile(dir / "demo.vgz", kyrtest::readFile(fs::path(KYR_SOURCE_DIR) / "demo" / "demo.vgz"));
    // --force lets the second run replace the outputs of the first, made without --no-loop.
    for (const bool noLoop : {false, true}) {
        std::vector<std::string> args{"build", "--force", "--preview", "--clock", "4000000", "demo.vgz"};
        // --no-loop goes right after "build", before the other options.
        if (noLoop) args.insert(args.begin() + 1, "--no-loop");
        ASSERT_EQ(runProgram(KYR_EXE, args, dir.path()).exitStatus, 0);
        const auto header = kyrformats::readVgmHeader(kyrtest::readFile(dir / "demo.preview.vgm"));
        ASSERT_TRUE(header.header.has_value()) << header.errorMessage();
        EXPECT_EQ(header.header->loops(), !noLoop);
        // The preview's YM2203 runs at the clock given with --clock.
        EXPECT_EQ(header.header->chip("YM2203")->clock, 4000000u);
    }
}

}  // namespace

namespace {

// --clock gives the stream kyrconv --clock writes, behind the song's tags.
TEST(KyrBuild, ClockGivesKyrconvsClockedStream) {
    const ScratchDir dir;
    const fs::path demo = fs::path(KYR_SOURCE_DIR) / "demo" / "demo.gym";
    // kyrconv writes its stream as out.kyr in the working folder, read below as the reference.
    ASSERT_EQ(runProgram(KYRCONV_EXE, {"--clock", "3993600", demo.string()}, dir.path()).exitStatus, 0);
    ASSERT_EQ(runProgram(KYR_EXE, {"build", "--keep-stream", "--clock", "3993600", "-o", "out", demo.string()}, dir.path())
                  .exitStatus,
              0);
    const Bytes converted = kyrtest::readFile(dir / "out.kyr");
    const Bytes tagged = kyrtest::readFile(dir / "out" / "demo.kyr");
    // The tag block: a marker, then three fields each ended by a NUL, the second one empty.
    const std::string header = std::string("KYRD") + "KYR demo" + '\0' + '\0' + "kyrconv test song" + '\0';
    ASSERT_GT(tagged.size(), header.size());
    EXPECT_EQ(std::string(tagged.begin(), tagged.begin() + static_cast<std::ptrdiff_t>(header.size())), header);
    // After the tags, the built stream must be kyrconv's clocked stream byte for byte.
    EXPECT_TRUE(Bytes(tagged.begin() + static_cast<std::ptrdiff_t>(header.size()), tagged.end()) == converted);
}

}  // namespace

namespace {

// Channel 0 keyed on, channel 1 keyed on and off in frame 1, channel 0
// keyed on again while sounding, then partial masks on channels 0 (frame 3,
// over its note) and 4 (frame 5 from silence, frame 6 over that note), then
// channel 0 keyed off.
const Bytes KEY_STREAM = kyrtest::bytes({0xA4, 0x22, 0xA0, 0x69, 0x28, 0xF0, 0xFF, 0x28, 0xF1, 0x28, 0x01, 0xFF,
                                         0x28, 0xF0, 0xFF, 0x28, 0x30, 0xFF, 0xFF, 0xFD, 0x28, 0x11, 0xFF, 0xFD,
                                         0x28, 0xE1, 0xFF, 0x28, 0x00, 0xFF, 0xFB});

// The key options through the programs: kyrpak's summary line and kyr
// build's JSON say what became of the partial masks, the key-ons of a
// sounding channel and the frame keyed on and off, both write the same
// module for the same options, and kyrdump verify passes it under those
// options only.
TEST(KeyOptions, SaidAndCheckedAlike) {
    const ScratchDir dir;
    kyrtest::writeFile(dir / "s.kyr", KEY_STREAM);
    // summary is the text kyrpak prints for the options, partialKeys and keyDupsKilled what kyr
    // build's JSON must report.
    struct Case {
        std::vector<std::string> options;
        const char* summary;
        const char* partialKeys;
        int keyDupsKilled;
    };
    // The summaries are built from shared pieces so each case differs only in what it says about
    // masks and rekeys.
    const std::string cancelled = "; 1 frame keys a channel on and off: key-off only (ch 1: 1 from frame 1)";
    const std::string masks = "; 3 partial key masks";
    const std::string channels = " (ch 0: 1 from frame 3, ch 4: 2 from frame 5)";
    const std::string rekeyed = "; 1 key-on of a sounding channel";
    const std::string rekeyChannels = " (ch 0: 1 from frame 2)";
    const std::string summaries[] = {
        cancelled + masks + " dropped" + channels + ", losing 1 note that only they start: --partial-keys auto keeps it" + rekeyed +
            " restarts its note" + rekeyChannels + "; --no-rekey leaves it out\n",
        cancelled + masks + " keyed on in full" + channels + rekeyed + " left out" + rekeyChannels + "\n",
        cancelled + masks + channels + ": 1 note that only they start keyed on in full, the rest dropped" + rekeyed +
            " restarts its note" + rekeyChannels + "; --no-rekey leaves it out\n",
    };
    const Case cases[] = {
        {{"--partial-keys", "off"}, summaries[0].c_str(), "dropped", 0},
        {{"--partial-keys", "on", "--no-rekey"}, summaries[1].c_str(), "keyedOn", 1},
        {{"--partial-keys", "auto"}, summaries[2].c_str(), "auto", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.partialKeys);
        std::vector<std::string> args = c.options;
        args.push_back("s.kyr");
        // kyrpak writes s.kyc next to s.kyr; the build writes out/s.kyc, and the two must match
        // for the same options.
        const auto packed = runProgram(KYRPAK_EXE, args, dir.path());
        ASSERT_EQ(packed.exitStatus, 0) << packed.err;
        EXPECT_NE(packed.err.find(c.summary), std::string::npos) << packed.err;

        // --force lets each case replace the module the case before it built with other options.
        std::vector<std::string> build{"build", "--json", "--force", "-o", "out"};
        build.insert(build.end(), c.options.begin(), c.options.end());
        build.push_back("s.kyr");
        const auto built = runProgram(KYR_EXE, build, dir.path());
        ASSERT_EQ(built.exitStatus, 0) << built.out << built.err;
        EXPECT_EQ(kyrtest::readFile(dir / "out" / "s.kyc"), kyrtest::readFile(dir / "s.kyc"));
        const auto warnings = parseJson(built.out)["songs"][0]["warnings"];
        EXPECT_EQ(warnings["partialKeys"], c.partialKeys);
        EXPECT_EQ(warnings["keyDupsKilled"], c.keyDupsKilled);
        // The masks are counted the same under every option: channel 0 one from frame 3, channel 4
        // two from frame 5.
        EXPECT_EQ(warnings["partialKeyMasks"], nlohmann::json::parse(R"([{"channel": 0, "count": 1, "firstFrame": 3},
                                                                         {"channel": 4, "count": 2, "firstFrame": 5}])"));
        EXPECT_EQ(warnings["partialNoteStarts"], 1) << "FM 5 starts from silence at frame 5";
        EXPECT_EQ(warnings["soundingRekeys"], nlohmann::json::parse(R"([{"channel": 0, "count": 1, "firstFrame": 2}])"));
        EXPECT_EQ(warnings["cancelledKeyOns"], nlohmann::json::parse(R"([{"channel": 1, "count": 1, "firstFrame": 1}])"));

        std::vector<std::string> verify{"verify", "s.kyc", "s.kyr"};
        // Comparing with std::string compares the text rather than the pointer; only the off
        // case's module passes verify without options.
        const bool defaultRules = c.partialKeys == std::string("dropped");
        EXPECT_EQ(runProgram(KYRDUMP_EXE, verify, dir.path()).exitStatus, defaultRules ? 0 : 1);
        verify.insert(verify.begin() + 1, c.options.begin(), c.options.end());
        // With the same key options given to verify, every case's module passes.
        EXPECT_EQ(runProgram(KYRDUMP_EXE, verify, dir.path()).exitStatus, 0);
    }
    const auto bad = runProgram(KYR_EXE, {"build", "--partial-keys", "maybe", "s.kyr"}, dir.path());
    EXPECT_EQ(bad.exitStatus, 2);
    // An unknown --partial-keys value is a usage error in both programs.
    EXPECT_EQ(runProgram(KYRDUMP_EXE, {"verify", "--partial-keys", "maybe", "s.kyc", "s.kyr"}, dir.path()).exitStatus, 2);
}

}  // namespace

namespace {

// The smallest held note: a GYM frame that keys channel 0 on and then off.
// The chip ends that frame silent, and so does the module: a key-off, the
// frame counted, and the note keyed on two frames later is the only one.
TEST(KeyEvents, AFrameKeyedOnAndOffGivesAKeyOff) {
    const ScratchDir dir;
    // A GYM log: a header with its marker, then writes led by 0x01 and frames closed by 0x00, as
    // the trailing comments count them.
    Bytes gym(kyr::GYM_HEADER_SIZE, 0);
    std::copy_n("GYMX", 4, gym.begin());
    gym.insert(gym.end(), {0x01, 0xA4, 0x22, 0x01, 0xA0, 0x69, 0x01, 0x28, 0xF0, 0x01, 0x28, 0x00, 0x00,  // frame 0
                           0x00,                                                                        // 1
                           0x01, 0x28, 0xF0, 0x00,                                                      // 2
                           0x00});
    kyrtest::writeFile(dir / "click.gym", gym);
    const auto built = runProgram(KYR_EXE, {"build", "--json", "--keep-stream", "click.gym"}, dir.path());
    ASSERT_EQ(built.exitStatus, 0) << built.out << built.err;
    const auto song = parseJson(built.out)["songs"][0];
    EXPECT_EQ(song["verified"], true);
    EXPECT_EQ(song["warnings"]["partialKeys"], "auto");  // kyr build's default
    // Stream frames count the leading frames kyrconv writes before the log.
    EXPECT_EQ(song["warnings"]["cancelledKeyOns"], nlohmann::json::parse(R"([{"channel": 0, "count": 1, "firstFrame": 3}])"));

    const Bytes moduleBytes = kyrtest::readFile(dir / "click.kyc");  // the module's views point into it
    const kyrplayer::ModuleFile module = kyrplayer::readModule(moduleBytes);
    ASSERT_TRUE(module.ok());
    // Replays channel 0 of the module frame by frame.
    kyrplayer::ChannelReplay replay(module.channelCode(0), 0);
    std::string keys;
    // Frames with neither a key-on nor a key-off add nothing, so the string lists only key events
    // in order.
    for (kyrplayer::ChannelFrame frame; replay.next(frame);) keys += frame.keyOn ? "on " : frame.keyOff ? "off " : "";
    // The frame keyed on and off gives a single key-off, and the note two frames later the only
    // key-on.
    EXPECT_EQ(keys, "off on ");
    EXPECT_EQ(runProgram(KYRDUMP_EXE, {"verify", "click.kyc", "click.kyr"}, dir.path()).exitStatus, 0);
}

// A word that is no command is answered with the closest command.
TEST(KyrCommandLine, UnknownCommandNamesTheClosest) {
    const ScratchDir dir;
    const struct {
        const char* word;
        const char* answer;
    } cases[] = {
        {"biuld", "kyr: unknown command 'biuld'; did you mean 'kyr build'?"},
        {"inof", "did you mean 'kyr info'?"},
        {"convert", "kyr: unknown command 'convert' (commands: build, info"},
    };
    for (const auto& c : cases) {
        // A second argument is given so the command word alone decides the answer, status 2.
        const auto run = runProgram(KYR_EXE, {c.word, "song.vgm"}, dir.path());
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_NE(run.err.find(c.answer), std::string::npos) << run.err;
    }
    // --help after a command succeeds with status 0.
    EXPECT_EQ(runProgram(KYR_EXE, {"build", "--help"}, dir.path()).exitStatus, 0);
}

}  // namespace

namespace {

// The voices by default, --fm-only's warning once per song that plays the
// PSG, and a stream without SSG writes built as kyrpak builds it.
TEST(KyrBuild, VoicesByDefaultAndFmOnlySaysWhatItLeavesOut) {
    const ScratchDir dir;
    kyrtest::writeFile(dir / "demo.vgz", kyrtest::readFile(fs::path(KYR_SOURCE_DIR) / "demo" / "demo.vgz"));
    // A stream of FM writes only, with no SSG writes, so it must build as plain kyrpak builds it.
    kyrtest::writeFile(dir / "fm.kyr", kyrtest::bytes({0xA4, 0x22, 0xA0, 0x69, 0x28, 0xF0, 0xFF, 0xFF, 0xFB}));
    const auto withVoices = runProgram(KYR_EXE, {"build", "--json", "demo.vgz", "fm.kyr"}, dir.path());
    ASSERT_EQ(withVoices.exitStatus, 0) << withVoices.err;
    const auto voiced = parseJson(withVoices.out);
    const Bytes demo = kyrtest::readFile(dir / "demo.kyc");
    const kyrplayer::ModuleFile module = kyrplayer::readModule(demo);
    EXPECT_TRUE(module.extension.present());
    // ssgBytes is everything from the extension's position to the end of the module.
    EXPECT_EQ(songNamed(voiced, "demo.vgz")["ssgBytes"].get<std::int64_t>(),
              static_cast<std::int64_t>(demo.size() - module.extension.position));
    EXPECT_EQ(songNamed(voiced, "fm.kyr")["ssgBytes"], 0);
    const auto info = runProgram(KYR_EXE, {"info", "demo.kyc"}, dir.path());
    EXPECT_NE(info.out.find("SSG voice bytes: tone A "), std::string::npos) << info.out;
    const Bytes fmBuilt = kyrtest::readFile(dir / "fm.kyc");
    // kyrpak replaces fm.kyc in place, so kyr build's bytes were read before it ran.
    ASSERT_EQ(runProgram(KYRPAK_EXE, {"fm.kyr"}, dir.path()).exitStatus, 0);
    EXPECT_TRUE(fmBuilt == kyrtest::readFile(dir / "fm.kyc")) << "no SSG writes: kyrpak's module";

    // --force replaces the modules built above with the voices, since --fm-only changes the build
    // record.
    const auto fmOnly = runProgram(KYR_EXE, {"build", "--force", "--fm-only", "--json", "demo.vgz", "fm.kyr"}, dir.path());
    ASSERT_EQ(fmOnly.exitStatus, 0) << fmOnly.err;
    const auto plain = parseJson(fmOnly.out);
    EXPECT_FALSE(kyrplayer::readModule(kyrtest::readFile(dir / "demo.kyc")).extension.present());
    EXPECT_EQ(songNamed(plain, "demo.vgz")["ssgBytes"], 0);
    const auto warnings = [&](const char* song) {
        int count = 0;
        // Counts psgLeftOut lines of one song; adding the comparison's result adds one for each
        // match.
        for (const auto& line : songNamed(plain, song)["warningLines"]) count += line["kind"] == "psgLeftOut";
        return count;
    };
    EXPECT_EQ(warnings("demo.vgz"), 1);
    EXPECT_EQ(warnings("fm.kyr"), 0) << "no PSG, nothing left out";
    EXPECT_NE(fmOnly.out.find("--fm-only leaves it out"), std::string::npos);
}

}  // namespace
