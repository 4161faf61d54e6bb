// The stages of one song's build, in process: what each makes of its input
// and how each fails.
#include <gtest/gtest.h>

#include <filesystem>

#include "../formats/vgm_builder.hpp"
#include "kyr/gym_format.hpp"
#include "kyrbuild/song_stages.hpp"
#include "kyrpak/module_compiler.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using kyrtest::Bytes;
using kyrtest::ScratchDir;

namespace {

// A GYM log with its header and these commands.
Bytes gymLog(std::initializer_list<int> commands) {
    Bytes gym(kyr::GYM_HEADER_SIZE, 0);
    std::copy(kyr::GYM_MAGIC.begin(), kyr::GYM_MAGIC.end(), gym.begin());
    for (const int byte : commands) gym.push_back(static_cast<std::uint8_t>(byte));
    return gym;
}

// A note on FM 1 for a few frames: key on, wait, key off.
const Bytes NOTE_GYM = gymLog({0x01, 0xA4, 0x22, 0x01, 0xA0, 0x69, 0x01, 0x28, 0xF0, 0x00, 0x00, 0x00,
                               0x01, 0x28, 0x00, 0x00, 0x00});

struct Song {
    ScratchDir dir;
    kyrbuild::SongPlan plan;
    kyrbuild::BuildOptions options;

    explicit Song(const Bytes& bytes) {
        plan.input = dir / "song";
        plan.label = "song";
        plan.outputs = kyrbuild::songOutputs(dir / "song", options);
        kyrtest::writeFile(plan.input, bytes);
    }
};

// The stages up to a stream, stopping at the first that fails.
bool toStream(kyrbuild::SongWork& work) {
    return kyrbuild::readSource(work) && kyrbuild::decodeSource(work) && kyrbuild::convertToStream(work) &&
           kyrbuild::tagStream(work);
}

TEST(SongStages, DecodeTakesSongsAndRefusesTheRest) {
    formatstest::VgmBuilder psgOnly;
    psgOnly.fields = {{0x0C, 3579545}};
    psgOnly.cmd({0x50, 0x9F}).wait(735);
    const Bytes stream = kyrtest::bytes({0xA4, 0x22, 0xFF, 0xFB});
    const struct {
        const char* name;
        Bytes bytes;
        bool withClock;
        const char* error;  // "" for none
    } cases[] = {
        {"GYM log", NOTE_GYM, false, ""},
        {"GYM log without header", Bytes(NOTE_GYM.begin() + kyr::GYM_HEADER_SIZE, NOTE_GYM.end()), false, ""},
        {"KYR stream", stream, false, ""},
        {"KYR stream with --clock", stream, true, "--clock applies to VGM, VGZ and GYM songs"},
        {"VGM without YM2612", psgOnly.build(), false, "the VGM has no YM2612"},
        {"module", kyrpak::compileModule(stream).module, false, "a module already"},
        {"text", kyrtest::bytes({'h', 'i', '\n'}), false, "not a song"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Song song(c.bytes);
        if (c.withClock) song.options.clock = kyr::TargetClock::fromHz(4000000);
        kyrbuild::SongWork work(song.plan, song.options);
        ASSERT_TRUE(kyrbuild::readSource(work));
        EXPECT_EQ(kyrbuild::decodeSource(work), std::string(c.error).empty());
        if (*c.error != '\0') {
            EXPECT_NE(work.report.error.value_or("").find(c.error), std::string::npos) << work.report.error.value_or("");
        } else if (work.gym) {
            // Behind a blank header, as kyrconv reads commands.
            EXPECT_EQ(work.gym->size(), NOTE_GYM.size());
        }
    }
    Song missing(Bytes{});
    fs::remove(missing.plan.input);
    kyrbuild::SongWork work(missing.plan, missing.options);
    EXPECT_FALSE(kyrbuild::readSource(work));
    EXPECT_NE(work.report.error->find("No such file or directory"), std::string::npos) << *work.report.error;
}

// What the log holds that the stream does not carry is counted.
TEST(SongStages, ConvertCountsWhatTheStreamLeavesOut) {
    const struct {
        const char* name;
        Bytes gym;
        std::int64_t dacWrites;
        std::optional<int> unknownCommand;
        bool cutShort;
    } cases[] = {
        {"DAC writes", gymLog({0x01, 0x2A, 0x80, 0x01, 0x2A, 0x81, 0x00, 0x01, 0x2A, 0x82, 0x00}), 3, {}, false},
        {"unknown command", gymLog({0x01, 0x2A, 0x80, 0x00, 0x07, 0x01, 0x2A, 0x80}), 1, 7, false},
        {"cut inside a command", gymLog({0x00, 0x01, 0x28}), 0, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Song song(c.gym);
        kyrbuild::SongWork work(song.plan, song.options);
        ASSERT_TRUE(toStream(work)) << work.report.error.value_or("");
        EXPECT_EQ(work.report.warnings.dacWritesDropped, c.dacWrites);
        EXPECT_EQ(work.report.warnings.unknownGymCommand, c.unknownCommand);
        EXPECT_EQ(work.report.warnings.gymCutShort, c.cutShort);
    }
}

// The command line's tags and loop reach the stream; compiling reports the
// stream's facts, the module replays to it, and the preview is made only
// when it is to be written.
TEST(SongStages, TagCompileVerifyAndPreview) {
    Song song(NOTE_GYM);
    song.options.overrides.title = "Green Hill";
    song.options.overrides.loopFrame = 3;
    song.options.preview = true;
    song.plan.outputs = kyrbuild::songOutputs(song.dir / "song", song.options);
    kyrbuild::SongWork work(song.plan, song.options);
    ASSERT_TRUE(kyrbuild::checkOutputs(work, kyrbuild::buildRecord(song.options)));
    EXPECT_EQ(work.toWrite.size(), 2u);
    ASSERT_TRUE(toStream(work));
    ASSERT_TRUE(kyrbuild::compileSong(work)) << work.report.error.value_or("");
    EXPECT_EQ(work.report.tags[0], "Green Hill");
    EXPECT_EQ(work.report.loopFrame, 3);
    EXPECT_EQ(work.report.warnings.loopFrames, work.report.frames - 3);
    EXPECT_FALSE(work.module.empty());
    ASSERT_TRUE(kyrbuild::verifySong(work));
    EXPECT_TRUE(work.report.verified);
    ASSERT_TRUE(kyrbuild::makePreview(work));
    EXPECT_FALSE(work.preview.empty());

    work.toWrite.pop_back();  // the preview exists already
    work.preview.clear();
    ASSERT_TRUE(kyrbuild::makePreview(work));
    EXPECT_TRUE(work.preview.empty());
}

// A module that is not its stream's fails the check, naming the first difference.
TEST(SongStages, VerifyCatchesAModuleOfAnotherStream) {
    Song song(NOTE_GYM);
    kyrbuild::SongWork work(song.plan, song.options);
    ASSERT_TRUE(toStream(work) && kyrbuild::compileSong(work));
    work.module = kyrpak::compileModule(kyrtest::bytes({0xA4, 0x23, 0xFF, 0xFB})).module;
    EXPECT_FALSE(kyrbuild::verifySong(work));
    EXPECT_NE(work.report.error->find("does not replay to its stream"), std::string::npos) << *work.report.error;
}

}  // namespace
