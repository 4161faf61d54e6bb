// GYM to VGM: the way back from vgm2gym, and the shipped demo VGZ.
#include <gtest/gtest.h>

#include <filesystem>

#include "../../demo/demo_vgm.hpp"
#include "kyrformats/gym_to_vgm.hpp"
#include "kyrformats/gzip.hpp"
#include "kyrformats/vgm_reader.hpp"
#include "kyrformats/vgm_to_gym.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using kyrtest::bytes;
using kyrtest::Bytes;

// The commands of a GYM with its 428-byte header.
Bytes commandsOf(const Bytes& gym) {
    // Only the bytes after the header are compared, so header fields written by the two
    // conversions need not match.
    return Bytes(gym.begin() + static_cast<std::ptrdiff_t>(kyr::GYM_HEADER_SIZE), gym.end());
}

// vgm2gym of the VGM gives back the log's commands, for every song of the
// corpus (DAC writes included) and the demo.
TEST(GymToVgm, RoundTripsThroughVgm2gym) {
    std::vector<fs::path> logs = kyrtest::corpusGymFiles();
    // The corpus is optional: without its GYM files the test is skipped rather than failed.
    if (logs.empty()) GTEST_SKIP() << "no corpus in " << kyrtest::corpusDir();
    for (const auto& path : logs) {
        const Bytes gym = kyrtest::readFile(path);
        // The four tags are title, game, author and notes, in that order; the title comes back as
        // song.
        const auto vgm = kyrformats::gymToVgm(gym, {"Title", "Game", "Author", ""});
        ASSERT_TRUE(vgm.ok()) << path << ": " << vgm.errorMessage();
        const auto back = kyrformats::vgmToGym(vgm.vgm);
        ASSERT_TRUE(back.ok()) << path << ": " << back.errorMessage();
        EXPECT_EQ(back.frames, vgm.frames) << path;
        // With DAC writes included, every command and frame end of the log must come back in
        // order.
        EXPECT_TRUE(commandsOf(back.gym) == commandsOf(gym)) << path;
        EXPECT_EQ(back.song, "Title");
        EXPECT_EQ(back.game, "Game");
    }
}

TEST(GymToVgm, LoopPointAndTags) {
    // Frames: 0 (a write), 1, 2 (a write); the loop at frame 1.
    const Bytes gym = bytes({0x01, 0x28, 0xF0, 0x00, 0x00, 0x03, 0x9F, 0x00});
    const auto vgm = kyrformats::gymToVgm(gym, {"Track", "Game", "Author", "Notes"}, 1);
    ASSERT_TRUE(vgm.ok()) << vgm.errorMessage();
    EXPECT_EQ(vgm.frames, 3);
    const auto file = kyrformats::readVgmFile(vgm.vgm);
    ASSERT_TRUE(file.ok()) << file.errorMessage();
    // Three frames of 735 samples each.
    EXPECT_EQ(file.samples, 3u * 735u);
    EXPECT_EQ(file.gd3.fields[kyrformats::GD3_AUTHOR], "Author");
    EXPECT_EQ(file.gd3.fields[kyrformats::GD3_NOTES], "Notes");
    // With raw set, the result has no GYM header, so it equals the headerless input byte for byte.
    const auto back = kyrformats::vgmToGym(vgm.vgm, {.raw = true});
    ASSERT_TRUE(back.ok()) << back.errorMessage();
    EXPECT_EQ(back.gym, gym);
    ASSERT_TRUE(back.loopFrame.has_value());
    EXPECT_EQ(*back.loopFrame, 1);
}

TEST(GymToVgm, RefusesWhatItCannotWrite) {
    using kyrformats::GymToVgmError;
    struct Case {
        Bytes gym;
        std::optional<std::int64_t> loop;
        GymToVgmError error;
        const char* text;
    };
    // The byte in the cut-short messages is where the command starts. A loop frame must lie from 0
    // to one before the frame count.
    const std::vector<Case> cases = {
        {bytes({0x00, 0x07, 0x00}), std::nullopt, GymToVgmError::unknownCommand, "unknown GYM command 7 at byte 1"},
        {bytes({0x00, 0x01, 0x28}), std::nullopt, GymToVgmError::commandCutShort, "GYM command cut short at byte 1"},
        {bytes({0x00, 0x00, 0x03}), std::nullopt, GymToVgmError::commandCutShort, "GYM command cut short at byte 2"},
        {bytes({0x00, 0x00}), 2, GymToVgmError::loopNotBeforeEnd, "loop frame 2 is not before the end (2 frames)"},
        {bytes({0x00, 0x00}), -1, GymToVgmError::loopNotBeforeEnd, "loop frame -1 is not before the end (2 frames)"},
    };
    for (const auto& c : cases) {
        const auto vgm = kyrformats::gymToVgm(c.gym, {}, c.loop);
        EXPECT_EQ(vgm.error, c.error) << c.text;
        EXPECT_EQ(vgm.errorMessage(), c.text);
        EXPECT_TRUE(vgm.vgm.empty()) << c.text;
    }
    // Some 27 hours of waits; too many to build here.
    EXPECT_EQ(kyrformats::gymToVgmErrorMessage(GymToVgmError::tooLong, {.frames = 5843493}),
              "too long for a VGM: 5843493 frames");
}

// demo/demo.vgz is what make_demo_vgz writes, and vgm2gym makes the demo GYM
// of it, loop included.
TEST(DemoVgz, IsTheDemoSongWithItsLoop) {
    const Bytes vgz = kyrtest::readFile(fs::path(KYR_SOURCE_DIR) / "demo" / "demo.vgz");
    const auto inflated = kyrformats::inflateGzip(vgz);
    ASSERT_TRUE(inflated.ok()) << inflated.errorMessage();
    // The shipped file must inflate to exactly what makeDemoVgm builds now.
    EXPECT_TRUE(inflated.bytes == demo::makeDemoVgm()) << "demo/demo.vgz is stale: rebuild it with make_demo_vgz";

    // vgmToGym is given the gzipped file as it is, and the loop point and title come through from
    // its VGM.
    const auto gym = kyrformats::vgmToGym(vgz);
    ASSERT_TRUE(gym.ok()) << gym.errorMessage();
    EXPECT_TRUE(commandsOf(gym.gym) == commandsOf(demo::makeDemoGym()));
    ASSERT_TRUE(gym.loopFrame.has_value());
    EXPECT_EQ(*gym.loopFrame, demo::DEMO_LOOP_FRAME);
    EXPECT_EQ(gym.song, "KYR demo");
}

}  // namespace
