// The song picture, rendered by rsvg-convert and read pixel by pixel.
#include <gtest/gtest.h>

#include "kyr/ym_registers.hpp"
#include "kyrpak/module_compiler.hpp"

#include "kyrformats/vgm_to_gym.hpp"
#include "report/song_picture.hpp"
#include "report_fixtures.hpp"
#include "test_support.hpp"

namespace {

using report::LaneKind;
using reporttest::GymLog;
using reporttest::Image;
using reporttest::Pixel;

constexpr int DAC_DATA = kyr::YM2612_DAC_DATA;
constexpr int ALL_OPERATORS = 0xF;

struct Picture {
    report::PictureLayout layout;
    Image image;

    // Truncates the layout's x for a frame to a whole pixel column.
    int x(std::int64_t frame) const { return static_cast<int>(layout.x(frame)); }
    // Assumes the layout has a lane of this kind and voice, because the result of findLane is
    // dereferenced unchecked.
    const report::Lane& lane(LaneKind kind, int voice) const { return *layout.findLane(kind, voice); }
    // The pixel at `frame`, `dy` below the top of `lane`, in the frame's row.
    Pixel at(LaneKind kind, int voice, std::int64_t frame, int dy) const {
        // Wrapped songs draw each row of frames below the previous one, so the frame's row top is
        // added before the lane's offset within a row.
        return image.at(x(frame), layout.rowTop(layout.rowOf(frame)) + lane(kind, voice).top + dy);
    }
    // Rows of the lane (from its top) at `frame` whose pixel passes `test`.
    template <typename Test>
    std::vector<int> rowsWhere(LaneKind kind, int voice, std::int64_t frame, Test test) const {
        std::vector<int> rows;
        for (int dy = 0; dy < lane(kind, voice).height; ++dy) {
            // Rows are tested top to bottom, so the result is ascending and comparable with
            // EXPECT_EQ.
            if (test(at(kind, voice, frame, dy))) rows.push_back(dy);
        }
        return rows;
    }
};

std::optional<Picture> draw(const report::SongData& data) {
    // The layout is computed separately from the same data, and the size checks below confirm that
    // the layout's coordinates match the rendered pixels.
    auto image = reporttest::renderSvg(report::renderSongPicture(data, "test song"));
    if (!image) return std::nullopt;
    Picture picture{report::layOutPicture(data), std::move(*image)};
    // These checks are non-fatal, so a size mismatch still returns the picture and the later pixel
    // checks still run.
    EXPECT_EQ(picture.image.width, picture.layout.width);
    EXPECT_EQ(picture.image.height, picture.layout.height);
    return picture;
}

// Integer division truncates: a bar from 10 to 31 gives frame 20.
std::int64_t middle(const report::NoteBar& bar) { return (bar.start + bar.end) / 2; }

TEST(SongPicture, DacDrumsDrawTheDacLaneInTimeWithTheNotes) {
    GymLog log;
    log.voice(0, 4, 0x400).wait(10).key(0, ALL_OPERATORS);
    // Two DAC writes in each of 20 frames, so the expected DAC bar is 20 frames long and begins at
    // the key-on frame.
    for (int frame = 0; frame < 20; ++frame) log.fm(0, DAC_DATA, 0x80).fm(0, DAC_DATA, 0x90).wait();
    log.key(0, 0).wait(30);
    const auto song = reporttest::buildSong(log.bytes());

    ASSERT_EQ(song.data.dac.size(), 1u);
    ASSERT_EQ(song.data.streamNotes[0].size(), 1u);
    const report::NoteBar drums = song.data.dac[0];
    EXPECT_EQ(drums.start, song.data.streamNotes[0][0].start) << "the drums start with the note they are logged with";
    EXPECT_EQ(drums.end - drums.start, 20);

    const auto picture = draw(song.data);
    ASSERT_TRUE(picture);
    const int mid = picture->lane(LaneKind::dac, 0).height / 2;
    EXPECT_TRUE(reporttest::isRed(picture->at(LaneKind::dac, 0, middle(drums), mid)));
    // Sampling 4 frames outside the bar on each side shows the red is confined to the bar's
    // frames.
    EXPECT_FALSE(reporttest::isRed(picture->at(LaneKind::dac, 0, drums.start - 4, mid)));
    EXPECT_FALSE(reporttest::isRed(picture->at(LaneKind::dac, 0, drums.end + 4, mid)));
}

TEST(SongPicture, PsgVoicesAreDrawnAsLost) {
    GymLog log;
    log.wait(5).psg(0x80 | 0x0E).psg(0x0F).psg(0x90 | 0x00).wait(30).psg(0x90 | 0x0F).wait(10);  // voice 1 on, then off
    const auto song = reporttest::buildSong(log.bytes());
    // Only voice 0 gets a tone; voice 1's empty list makes its lane a control that must show no
    // red.
    ASSERT_EQ(song.data.psgTones[0].size(), 1u);
    EXPECT_TRUE(song.data.psgTones[1].empty());
    const auto picture = draw(song.data);
    ASSERT_TRUE(picture);
    const auto rows = picture->rowsWhere(LaneKind::psgTone, 0, middle(song.data.psgTones[0][0]), reporttest::isRed);
    EXPECT_FALSE(rows.empty());
    EXPECT_TRUE(picture->rowsWhere(LaneKind::psgTone, 1, middle(song.data.psgTones[0][0]), reporttest::isRed).empty());
}

// The same voice in a module that keeps the PSG as SSG voices: drawn as
// the module's notes.
TEST(SongPicture, PsgVoicesTheModuleKeepsAreDrawnAsKept) {
    GymLog log;
    log.wait(5).psg(0x80 | 0x0E).psg(0x0F).psg(0x90 | 0x00).wait(30).psg(0x90 | 0x0F).wait(10);
    const auto song = reporttest::buildSong(log.bytes());
    // The same stream is recompiled with ssg set, and gatherSong is rerun so psgKept reflects this
    // module instead of the default one.
    const kyr::Bytes extended = kyrpak::compileModule(song.stream, {.best = false, .keyRules = {}, .ssg = true}).module;
    const report::SongData data = report::gatherSong(
        {.stream = song.stream, .module = extended, .log = song.source, .dacFramesLeftOut = {}, .keyRules = {}});
    EXPECT_EQ(data.psgKept, (std::array<bool, 4>{true, true, true, true}));
    const auto layout = report::layOutPicture(data);
    EXPECT_EQ(layout.findLane(LaneKind::psgTone, 0)->name, "PSG 1 (kept)");
    const auto picture = draw(data);
    ASSERT_TRUE(picture);
    const std::int64_t at = middle(data.psgTones[0][0]);
    // A kept voice must show green and no red at the same column.
    EXPECT_FALSE(picture->rowsWhere(LaneKind::psgTone, 0, at, reporttest::isGreen).empty());
    EXPECT_TRUE(picture->rowsWhere(LaneKind::psgTone, 0, at, reporttest::isRed).empty());
}

// Accepts a strong red with middling green and little blue: (255,128,0) passes, while pure red
// (255,0,0) fails on green.
bool isOrange(Pixel p) { return p.r > 220 && p.g > 90 && p.g < 170 && p.b < 70; }

// FM 2 is keyed for two operators only: the stream plays it; by default
// the module has no note there and a lost mark; keyed on, it plays and the
// mark says it differs.
TEST(SongPicture, PartialKeyChannelShowsWhatTheModuleMadeOfIt) {
    struct Case {
        const char* name;
        kyr::PartialKeys rule;
        bool moduleNotes;
        bool (*markColour)(Pixel);
    };
    // With the dropped rule the module has no note on channel 1 and the mark is red; keyed on, the
    // module plays it and the mark is orange.
    const Case cases[] = {{"dropped", kyr::PartialKeys::dropped, false, reporttest::isRed},
                          {"keyed on", kyr::PartialKeys::keyedOn, true, isOrange}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GymLog log;
        // Channel 0 gets every operator as a control, and channel 1 is keyed with mask 0x3.
        log.voice(0, 4, 0x300).voice(1, 4, 0x380).wait(5).key(0, ALL_OPERATORS).key(1, 0x3).wait(40);
        log.key(0, 0).key(1, 0).wait(10);
        const auto song = reporttest::buildSong(log.bytes(), {c.rule, true});
        ASSERT_EQ(song.data.streamNotes[1].size(), 1u);
        EXPECT_EQ(song.data.moduleNotes[1].empty(), !c.moduleNotes);
        const report::NoteBar note = song.data.streamNotes[1][0];

        const auto picture = draw(song.data);
        ASSERT_TRUE(picture);
        EXPECT_FALSE(picture->rowsWhere(LaneKind::streamFm, 1, middle(note), reporttest::isBlue).empty());
        EXPECT_EQ(picture->rowsWhere(LaneKind::moduleFm, 1, middle(note), reporttest::isGreen).empty(), !c.moduleNotes);
        // The mark is sought at the note's start column, where the key write happened.
        EXPECT_FALSE(picture->rowsWhere(LaneKind::moduleFm, 1, note.start, c.markColour).empty()) << "a mark at the key write";
        // The fully keyed channel has no mark.
        EXPECT_TRUE(picture->rowsWhere(LaneKind::moduleFm, 0, note.start, c.markColour).empty());
    }
}

TEST(SongPicture, OriginalAndModuleNotesShareTheirPitchRows) {
    GymLog log;
    log.voice(2, 4, 0x300).wait(5).key(2, ALL_OPERATORS).wait(20).key(2, 0).wait(5);
    // The second note keeps the same fnumber but uses block 5 instead of 4, which the gatherer
    // must turn into a pitch 12 higher.
    log.voice(2, 5, 0x300).key(2, ALL_OPERATORS).wait(20).key(2, 0).wait(5);
    const auto song = reporttest::buildSong(log.bytes());
    ASSERT_EQ(song.data.streamNotes[2].size(), 2u);
    ASSERT_EQ(song.data.moduleNotes[2].size(), 2u);
    EXPECT_EQ(song.data.streamNotes[2][1].pitch - song.data.streamNotes[2][0].pitch, 12) << "one block is an octave";

    const auto picture = draw(song.data);
    ASSERT_TRUE(picture);
    std::vector<std::vector<int>> streamRows;
    for (const auto& note : song.data.streamNotes[2]) {
        const auto stream = picture->rowsWhere(LaneKind::streamFm, 2, middle(note), reporttest::isBlue);
        const auto module = picture->rowsWhere(LaneKind::moduleFm, 2, middle(note), reporttest::isGreen);
        ASSERT_FALSE(stream.empty());
        // Equal row lists show that both lanes map a pitch to the same vertical offset.
        EXPECT_EQ(stream, module);
        streamRows.push_back(stream);
    }
    // Rows count down from the lane top, so the higher note's lowest row must sit above the lower
    // note's highest row.
    EXPECT_LT(streamRows[1].back(), streamRows[0].front()) << "the octave above is drawn higher";
}

TEST(SongPicture, LongSongsWrapIntoRowsOfFixedLength) {
    GymLog log;
    // 2000 silent frames push the note past the first row, so the layout needs exactly two rows.
    log.voice(0, 4, 0x300).wait(2000).key(0, ALL_OPERATORS).wait(50).key(0, 0).wait(100);
    const auto song = reporttest::buildSong(log.bytes());
    const auto layout = report::layOutPicture(song.data);
    EXPECT_EQ(layout.rows, 2);
    // A 1900-frame song still sets the full row width, so width does not shrink to fit a shorter
    // song.
    const auto shortSong = reporttest::buildSong(GymLog().voice(0, 4, 0x300).wait(1900).bytes());
    EXPECT_EQ(report::layOutPicture(shortSong.data).width, layout.width) << "rows as wide for any song that fills one";

    const auto picture = draw(song.data);
    ASSERT_TRUE(picture);
    ASSERT_EQ(song.data.streamNotes[0].size(), 1u);
    const auto note = song.data.streamNotes[0][0];
    // The note's middle frame falls in the second row, so the pixel lookup exercises the
    // row-wrapping offset.
    ASSERT_EQ(layout.rowOf(middle(note)), 1);
    EXPECT_FALSE(picture->rowsWhere(LaneKind::streamFm, 0, middle(note), reporttest::isBlue).empty());
}

// Whatever the bytes, the picture is a document the renderer takes.
TEST(SongPicture, DamagedOrMissingInputsStillDrawAPicture) {
    const auto good = reporttest::buildSong(GymLog().voice(0, 4, 0x300).key(0, ALL_OPERATORS).wait(30).bytes());
    // The first half of a valid module, so its parsing stops partway.
    const reporttest::Bytes cutModule(good.module.begin(), good.module.begin() + static_cast<std::ptrdiff_t>(good.module.size() / 2));
    reporttest::Bytes cutLog = good.source;
    cutLog.insert(cutLog.end(), {0x01, 0x2A});  // a port write without its value
    struct Case {
        const char* name;
        reporttest::Bytes stream, module, source;
    };
    // Each case feeds gatherSong inputs that do not match: all empty, a truncated module, a stream
    // passed off as the module, a log ending mid-command, or a log made only of one byte value.
    const Case cases[] = {
        {"nothing", {}, {}, {}},
        {"module cut in half", good.stream, cutModule, good.source},
        {"module of another song", good.stream, good.stream, {}},
        {"log cut inside a command", good.stream, good.module, cutLog},
        {"source that is no log", good.stream, good.module, reporttest::Bytes(600, 0x7F)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto data = report::gatherSong({.stream = c.stream, .module = c.module, .log = c.source, .dacFramesLeftOut = {}, .keyRules = {}});
        // The title mixes XML markup characters and bytes that are no valid UTF-8, so rendering
        // succeeds only if the picture's text stays well-formed.
        EXPECT_TRUE(reporttest::renderSvg(report::renderSongPicture(data, std::string("<b>&\"\xff\x01 ") + c.name)));
    }
    const auto cut = report::gatherSong({.stream = good.stream, .module = good.module, .log = cutLog, .dacFramesLeftOut = {}, .keyRules = {}});
    // The log cut mid-command must be reported with the frame where it breaks off.
    EXPECT_TRUE(cut.logCutFrame.has_value());
}

}  // namespace

namespace {

// Pairs of start and end let EXPECT_EQ compare and print the bars directly.
std::vector<std::pair<std::int64_t, std::int64_t>> spans(const std::vector<report::NoteBar>& bars) {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const auto& bar : bars) out.emplace_back(bar.start, bar.end);
    return out;
}

// A song with sampled drums: kyr build reads the VGM keeping only the frames
// of its DAC writes; the lane is the same as from the log with every write.
TEST(SongPictureSlow, DacLaneOfARealSongFromTheFramesTheBuildKeeps) {
    const auto vgmPath = kyrtest::corpusDir() / "vgm" / "bad_apple_pcm.vgm";
    // Without the corpus file the test is skipped, not failed.
    if (!std::filesystem::exists(vgmPath)) GTEST_SKIP() << "no corpus VGM " << vgmPath;
    const auto vgm = kyrtest::readFile(vgmPath);
    const auto lean = kyrformats::vgmToGym(vgm, {.raw = false, .dacStreams = true, .dacBytes = false});
    const auto full = kyrformats::vgmToGym(vgm, {.raw = false, .dacStreams = true, .dacBytes = true});
    ASSERT_TRUE(lean.ok() && full.ok());
    // The lean conversion must really drop DAC writes, or the comparison below would prove
    // nothing.
    ASSERT_GT(lean.dacWritesLeftOut, 0);

    const auto song = reporttest::buildSong(lean.gym);
    const auto asBuilt = report::gatherSong(
        {.stream = song.stream, .module = song.module, .log = lean.gym, .dacFramesLeftOut = lean.dacFramesLeftOut, .keyRules = {}});
    const auto everyWrite = report::gatherSong(
        {.stream = song.stream, .module = song.module, .log = full.gym, .dacFramesLeftOut = {}, .keyRules = {}});
    ASSERT_FALSE(asBuilt.dac.empty());
    EXPECT_EQ(spans(asBuilt.dac), spans(everyWrite.dac));
    EXPECT_EQ(spans(asBuilt.psgNoise), spans(everyWrite.psgNoise));

    const auto image = reporttest::renderSvg(report::renderSongPicture(asBuilt, "bad_apple_pcm"));
    ASSERT_TRUE(image);
    const auto layout = report::layOutPicture(asBuilt);
    const auto& lane = *layout.findLane(LaneKind::dac, 0);
    int red = 0;
    for (int row = 0; row < layout.rows; ++row) {
        // Counts red only in the plotted columns, along the middle of the DAC lane in every row.
        for (int x = layout.plotLeft; x < layout.width; ++x) {
            red += reporttest::isRed(image->at(x, layout.rowTop(row) + lane.top + lane.height / 2)) ? 1 : 0;
        }
    }
    EXPECT_GT(red, 100) << "the drums fill much of the DAC lane";
}

}  // namespace
