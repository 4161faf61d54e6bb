// kyr build and kyr info, through the built program: the same modules as the
// single-step programs, every song's failure its own, nothing half-written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

#include "../formats/vgm_builder.hpp"
#include "kyrbuild/song_report.hpp"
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

std::vector<fs::path> corpusSongs() {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(kyrtest::corpusDir() / "vgm", ec)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.is_regular_file()) names.push_back(fs::relative(e.path(), dir).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

nlohmann::json parseJson(const std::string& text) {
    const auto document = nlohmann::json::parse(text, nullptr, false);
    EXPECT_FALSE(document.is_discarded()) << text;
    return document;
}

const nlohmann::json& songNamed(const nlohmann::json& document, const std::string& suffix) {
    for (const auto& song : document["songs"]) {
        const std::string input = song["input"];
        if (input.size() >= suffix.size() && input.compare(input.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return song;
        }
    }
    static const nlohmann::json none;
    ADD_FAILURE() << "no song " << suffix << " in " << document.dump();
    return none;
}

// A GYM log of `frames` frames of three new total levels on channel 1 each:
// music whose channel code outgrows a module's 16-bit offsets.
Bytes endlessGym(int frames) {
    std::mt19937 random(11);
    Bytes gym(kyr::GYM_HEADER_SIZE, 0);
    std::copy_n("GYMX", 4, gym.begin());
    for (int frame = 0; frame < frames; ++frame) {
        for (const int reg : {0x40, 0x44, 0x48}) {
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
    const auto songs = corpusSongs();
    if (songs.empty()) GTEST_SKIP() << "no VGM corpus in " << kyrtest::corpusDir();
    const ScratchDir dir;
    nlohmann::json built;
    for (const auto& jobs : {"1", "2"}) {
        const fs::path out = dir / (std::string("out-j") + jobs);
        std::vector<std::string> args{"build", "-q", "--json", "--keep-stream", "-j", jobs, "-o", out.string()};
        for (const auto& song : songs) args.push_back(song.string());
        const auto run = runProgram(KYR_EXE, args, dir.path());
        ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
        built = parseJson(run.out);
    }
    for (const auto& song : songs) {
        SCOPED_TRACE(song.filename().string());
        const fs::path work = dir / ("chain-" + song.stem().string());
        fs::create_directories(work);
        ASSERT_EQ(runProgram(VGM2GYM_EXE, {song.string(), "song.gym"}, work).exitStatus, 0);
        const auto converted = runProgram(KYRCONV_EXE, {"song.gym"}, work);
        ASSERT_EQ(converted.exitStatus, 0);
        // The DAC writes kyrconv says it dropped (its count has thousands separators).
        std::string dropped;
        if (const auto at = converted.err.find("dropped "); at != std::string::npos) {
            for (std::size_t i = at + 8; i < converted.err.size() && converted.err[i] != ' '; ++i) {
                if (converted.err[i] != ',') dropped += converted.err[i];
            }
        }
        EXPECT_EQ(songNamed(built, song.filename().string())["warnings"]["dacWritesDropped"],
                  dropped.empty() ? 0 : std::stoll(dropped));
        const auto conversion = kyrformats::vgmToGym(kyrtest::readFile(song));
        std::vector<std::string> tag{"--title", conversion.tag.pick(kyrformats::GD3_TRACK),
                                     "--author", conversion.tag.pick(kyrformats::GD3_AUTHOR),
                                     "--comment", conversion.tag.pick(kyrformats::GD3_GAME)};
        if (conversion.kyrconvLoopFrame) tag.insert(tag.end(), {"--loop", std::to_string(*conversion.kyrconvLoopFrame)});
        tag.insert(tag.end(), {"out.kyr", "song.kyr"});
        ASSERT_EQ(runProgram(KYRTAG_EXE, tag, work).exitStatus, 0);
        ASSERT_EQ(runProgram(KYRPAK_EXE, {"--partial-keys", "auto", "song.kyr"}, work).exitStatus, 0);
        const Bytes module = kyrtest::readFile(work / "song.kyc");
        for (const auto& jobs : {"1", "2"}) {
            const fs::path out = dir / (std::string("out-j") + jobs);
            EXPECT_TRUE(kyrtest::readFile(out / (song.stem().string() + ".kyc")) == module) << "-j " << jobs;
            EXPECT_TRUE(kyrtest::readFile(out / (song.stem().string() + ".kyr")) == kyrtest::readFile(work / "song.kyr"));
        }
    }
}

// A folder of good and bad songs: each bad one fails on its own with its
// reason, the others are converted, no partial file is left, status 1.
TEST(KyrBuild, BadSongsFailAloneAndLeaveNothingHalfWritten) {
    const ScratchDir dir;
    const fs::path songs = dir / "songs";
    fs::create_directories(songs / "sub");
    kyrtest::writeFile(songs / "demo.vgz", kyrtest::readFile(fs::path(KYR_SOURCE_DIR) / "demo" / "demo.vgz"));
    kyrtest::writeFile(songs / "sub" / "demo-log.gym", kyrtest::readFile(fs::path(KYR_SOURCE_DIR) / "demo" / "demo.gym"));
    kyrtest::writeFile(songs / "notes.txt", kyrtest::bytes({'h', 'e', 'l', 'l', 'o', '\n'}));
    formatstest::VgmBuilder psgOnly;
    psgOnly.fields = {{0x0C, 3579545}};
    psgOnly.cmd({0x50, 0x9F}).wait(735 * 10);
    kyrtest::writeFile(songs / "psg-only.vgm", psgOnly.build());
    const Bytes vgz = kyrtest::readFile(fs::path(KYR_SOURCE_DIR) / "demo" / "demo.vgz");
    kyrtest::writeFile(songs / "damaged.vgz", Bytes(vgz.begin(), vgz.begin() + static_cast<std::ptrdiff_t>(vgz.size() / 2)));
    kyrtest::writeFile(songs / "endless.gym", endlessGym(12000));
    // Outputs of an earlier run are passed over, not taken for songs.
    kyrtest::writeFile(songs / "old.kyc", kyrtest::bytes({'K', 'Y', 'R', 'p', 'a', 'k', '1', '.', '1', '2'}));

    const auto run = runProgram(KYR_EXE, {"build", "--json", "songs"}, dir.path());
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    const auto document = parseJson(run.out);
    EXPECT_EQ(document["songs"].size(), 6u) << run.out;
    EXPECT_EQ(document["converted"], 2);
    EXPECT_EQ(document["failed"], 4);
    EXPECT_TRUE(songNamed(document, "demo.vgz")["verified"].get<bool>());
    EXPECT_TRUE(songNamed(document, "demo-log.gym")["ok"].get<bool>());
    const struct {
        const char* song;
        const char* reason;
    } failures[] = {
        {"notes.txt", "not a song"},
        {"psg-only.vgm", "no YM2612"},
        {"damaged.vgz", "decompress"},
        {"endless.gym", "would fit"},
    };
    for (const auto& failure : failures) {
        const auto& song = songNamed(document, failure.song);
        EXPECT_FALSE(song["ok"].get<bool>()) << failure.song;
        const std::string error = song["error"].is_string() ? song["error"].get<std::string>() : "";
        EXPECT_NE(error.find(failure.reason), std::string::npos) << failure.song << ": " << error;
    }
    const std::string tooLong = songNamed(document, "endless.gym")["error"];
    EXPECT_NE(tooLong.find("channel 1"), std::string::npos) << tooLong;
    EXPECT_EQ(filesIn(songs), (std::vector<std::string>{"damaged.vgz", "demo.kyc", "demo.vgz", "endless.gym", "notes.txt",
                                                        "old.kyc", "psg-only.vgm", "sub/demo-log.gym",
                                                        "sub/demo-log.kyc"}));
}

TEST(KyrBuild, NeverReplacesAnOutputWithoutForce) {
    const ScratchDir dir;
    kyrtest::writeFile(dir / "demo.vgz", kyrtest::readFile(fs::path(KYR_SOURCE_DIR) / "demo" / "demo.vgz"));
    kyrtest::writeFile(dir / "demo.kyc", kyrtest::bytes({1, 2, 3}));
    const auto refused = runProgram(KYR_EXE, {"build", "demo.vgz"}, dir.path());
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.out.find("exists already"), std::string::npos) << refused.out;
    EXPECT_EQ(kyrtest::readFile(dir / "demo.kyc"), kyrtest::bytes({1, 2, 3}));

    const auto forced = runProgram(KYR_EXE, {"build", "--force", "--preview", "demo.vgz"}, dir.path());
    EXPECT_EQ(forced.exitStatus, 0) << forced.out << forced.err;
    EXPECT_GT(fs::file_size(dir / "demo.kyc"), 100u);
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"demo.kyc", "demo.vgm", "demo.vgz"}));
}

TEST(KyrBuild, OutputFolderThatCannotBeWritten) {
    const ScratchDir dir;
    kyrtest::writeFile(dir / "demo.vgz", kyrtest::readFile(fs::path(KYR_SOURCE_DIR) / "demo" / "demo.vgz"));
    kyrtest::writeFile(dir / "blocker", kyrtest::bytes({0}));
    const auto run = runProgram(KYR_EXE, {"build", "--json", "-o", "blocker/out", "demo.vgz"}, dir.path());
    EXPECT_EQ(run.exitStatus, 1);
    const auto document = parseJson(run.out);
    EXPECT_FALSE(document["songs"][0]["ok"].get<bool>());
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"blocker", "demo.vgz"}));
}

// The overrides name one song's tags; the stream carries them as kyrtag writes them.
TEST(KyrBuild, OverridesApplyToASingleSong) {
    const ScratchDir dir;
    kyrtest::writeFile(dir / "a.vgz", kyrtest::readFile(fs::path(KYR_SOURCE_DIR) / "demo" / "demo.vgz"));
    kyrtest::writeFile(dir / "b.gym", kyrtest::readFile(fs::path(KYR_SOURCE_DIR) / "demo" / "demo.gym"));
    const auto two = runProgram(KYR_EXE, {"build", "--title", "T", "a.vgz", "b.gym"}, dir.path());
    EXPECT_EQ(two.exitStatus, 2);
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a.vgz", "b.gym"}));

    const auto one = runProgram(KYR_EXE, {"build", "--keep-stream", "--title", "T", "--author", "A", "--no-loop", "a.vgz"},
                                dir.path());
    ASSERT_EQ(one.exitStatus, 0) << one.out << one.err;
    const Bytes stream = kyrtest::readFile(dir / "a.kyr");
    const std::string header(stream.begin(), stream.begin() + 12);
    EXPECT_EQ(header, std::string("KYRDT\0A\0kyrc", 12));
    EXPECT_EQ(std::count(stream.begin(), stream.end(), 0xFA), 0) << "no loop point";

    EXPECT_EQ(runProgram(KYR_EXE, {"build", "--loop", "3", "--no-loop", "a.vgz"}, dir.path()).exitStatus, 2);
    EXPECT_EQ(runProgram(KYR_EXE, {"build", "--clock", "12", "a.vgz"}, dir.path()).exitStatus, 2);
    EXPECT_EQ(runProgram(KYR_EXE, {"build", "--clock", "0x3D0900", "a.vgz"}, dir.path()).exitStatus, 2);
    // Numbers are decimal, a leading zero included.
    ASSERT_EQ(runProgram(KYR_EXE, {"build", "--force", "--keep-stream", "--loop", "010", "a.vgz"}, dir.path()).exitStatus, 0);
    EXPECT_EQ(kyrplayer::readStream(kyrtest::readFile(dir / "a.kyr")).loopPoints, std::vector<std::int64_t>{10});
    EXPECT_EQ(runProgram(KYR_EXE, {"build"}, dir.path()).exitStatus, 2);
}

TEST(KyrInfo, TellsKindsAndFacts) {
    const ScratchDir dir;
    kyrtest::writeFile(dir / "demo.vgz", kyrtest::readFile(fs::path(KYR_SOURCE_DIR) / "demo" / "demo.vgz"));
    ASSERT_EQ(runProgram(KYR_EXE, {"build", "--keep-stream", "demo.vgz"}, dir.path()).exitStatus, 0);
    const auto run = runProgram(KYR_EXE, {"info", "demo.vgz", "demo.kyr", "demo.kyc"}, dir.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    for (const char* expected : {"demo.vgz: gzip-compressed data", "title: \"KYR demo\"", "author: \"KYR project\"",
                                 "demo.kyr: a KYR stream", "loop: frame 132", "demo.kyc: a module", "layout: sound"}) {
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
    }
    kyrtest::writeFile(dir / "notes.txt", kyrtest::bytes({'h', 'i'}));
    EXPECT_EQ(runProgram(KYR_EXE, {"info", "notes.txt"}, dir.path()).exitStatus, 1);
}

TEST(SongReport, TableAndLength) {
    EXPECT_EQ(kyrbuild::formatLength(52.8), "0:53");
    EXPECT_EQ(kyrbuild::formatLength(3600), "60:00");
    kyrbuild::SongReport good;
    good.input = "a.vgm";
    good.seconds = 61;
    good.streamBytes = 1000;
    good.moduleBytes = 247;
    good.verified = true;
    good.warnings.partialKeyMasks[2] = 3;
    good.warnings.firstPartialKeyFrame[2] = 40;
    kyrbuild::SongReport bad;
    bad.input = "b.vgm";
    bad.error = "not a song";
    const std::string table = kyrbuild::formatTable({good, bad}, false);
    EXPECT_NE(table.find("1:01"), std::string::npos) << table;
    EXPECT_NE(table.find("24.7 %"), std::string::npos) << table;
    EXPECT_NE(table.find("3 partial key masks dropped (ch 2: 3 from frame 40)"), std::string::npos) << table;
    EXPECT_NE(table.find("b.vgm: not a song"), std::string::npos) << table;
    EXPECT_NE(table.find("1 of 2 songs converted, 1 failed"), std::string::npos) << table;
}

}  // namespace

namespace {

// The preview loops where the song loops: the demo's VGZ loops, and with
// --no-loop neither the stream nor the preview does.
TEST(KyrBuild, PreviewLoopsWhereTheSongLoops) {
    const ScratchDir dir;
    kyrtest::writeFile(dir / "demo.vgz", kyrtest::readFile(fs::path(KYR_SOURCE_DIR) / "demo" / "demo.vgz"));
    for (const bool noLoop : {false, true}) {
        std::vector<std::string> args{"build", "--force", "--preview", "--clock", "4000000", "demo.vgz"};
        if (noLoop) args.insert(args.begin() + 1, "--no-loop");
        ASSERT_EQ(runProgram(KYR_EXE, args, dir.path()).exitStatus, 0);
        const auto header = kyrformats::readVgmHeader(kyrtest::readFile(dir / "demo.vgm"));
        ASSERT_TRUE(header.header.has_value()) << header.error;
        EXPECT_EQ(header.header->loops(), !noLoop);
        EXPECT_EQ(header.header->chip("YM2203")->clock, 4000000u);
    }
}

}  // namespace

namespace {

// --clock gives the stream kyrconv --clock writes, behind the song's tags.
TEST(KyrBuild, ClockGivesKyrconvsClockedStream) {
    const ScratchDir dir;
    const fs::path demo = fs::path(KYR_SOURCE_DIR) / "demo" / "demo.gym";
    ASSERT_EQ(runProgram(KYRCONV_EXE, {"--clock", "3993600", demo.string()}, dir.path()).exitStatus, 0);
    ASSERT_EQ(runProgram(KYR_EXE, {"build", "--keep-stream", "--clock", "3993600", "-o", "out", demo.string()}, dir.path())
                  .exitStatus,
              0);
    const Bytes converted = kyrtest::readFile(dir / "out.kyr");
    const Bytes tagged = kyrtest::readFile(dir / "out" / "demo.kyr");
    const std::string header = std::string("KYRD") + "KYR demo" + '\0' + '\0' + "kyrconv test song" + '\0';
    ASSERT_GT(tagged.size(), header.size());
    EXPECT_EQ(std::string(tagged.begin(), tagged.begin() + static_cast<std::ptrdiff_t>(header.size())), header);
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
    struct Case {
        std::vector<std::string> options;
        const char* summary;
        const char* partialKeys;
        int keyDupsKilled;
    };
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
        const auto packed = runProgram(KYRPAK_EXE, args, dir.path());
        ASSERT_EQ(packed.exitStatus, 0) << packed.err;
        EXPECT_NE(packed.err.find(c.summary), std::string::npos) << packed.err;

        std::vector<std::string> build{"build", "--json", "--force", "-o", "out"};
        build.insert(build.end(), c.options.begin(), c.options.end());
        build.push_back("s.kyr");
        const auto built = runProgram(KYR_EXE, build, dir.path());
        ASSERT_EQ(built.exitStatus, 0) << built.out << built.err;
        EXPECT_EQ(kyrtest::readFile(dir / "out" / "s.kyc"), kyrtest::readFile(dir / "s.kyc"));
        const auto warnings = parseJson(built.out)["songs"][0]["warnings"];
        EXPECT_EQ(warnings["partialKeys"], c.partialKeys);
        EXPECT_EQ(warnings["keyDupsKilled"], c.keyDupsKilled);
        EXPECT_EQ(warnings["partialKeyMasks"], nlohmann::json::parse(R"([{"channel": 0, "count": 1, "firstFrame": 3},
                                                                         {"channel": 4, "count": 2, "firstFrame": 5}])"));
        EXPECT_EQ(warnings["partialNoteStarts"], 1);
        EXPECT_EQ(warnings["soundingRekeys"], nlohmann::json::parse(R"([{"channel": 0, "count": 1, "firstFrame": 2}])"));
        EXPECT_EQ(warnings["cancelledKeyOns"], nlohmann::json::parse(R"([{"channel": 1, "count": 1, "firstFrame": 1}])"));

        std::vector<std::string> verify{"verify", "s.kyc", "s.kyr"};
        const bool defaultRules = c.partialKeys == std::string("dropped");
        EXPECT_EQ(runProgram(KYRDUMP_EXE, verify, dir.path()).exitStatus, defaultRules ? 0 : 1);
        verify.insert(verify.begin() + 1, c.options.begin(), c.options.end());
        EXPECT_EQ(runProgram(KYRDUMP_EXE, verify, dir.path()).exitStatus, 0);
    }
    const auto bad = runProgram(KYR_EXE, {"build", "--partial-keys", "maybe", "s.kyr"}, dir.path());
    EXPECT_EQ(bad.exitStatus, 2);
    EXPECT_EQ(runProgram(KYRDUMP_EXE, {"verify", "--partial-keys", "maybe", "s.kyc", "s.kyr"}, dir.path()).exitStatus, 2);
}

}  // namespace

namespace {

// The smallest held note: a GYM frame that keys channel 0 on and then off.
// The chip ends that frame silent, and so does the module: a key-off, the
// frame counted, and the note keyed on two frames later is the only one.
TEST(KeyEvents, AFrameKeyedOnAndOffGivesAKeyOff) {
    const ScratchDir dir;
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
    kyrplayer::ChannelReplay replay(module.channelCode(0), 0);
    std::string keys;
    for (kyrplayer::ChannelFrame frame; replay.next(frame);) keys += frame.keyOn ? "on " : frame.keyOff ? "off " : "";
    EXPECT_EQ(keys, "off on ");
    EXPECT_EQ(runProgram(KYRDUMP_EXE, {"verify", "click.kyc", "click.kyr"}, dir.path()).exitStatus, 0);
}

}  // namespace
