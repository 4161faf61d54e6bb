// The worker pool of kyr build: reports in the songs' order whatever finishes
// first, a job that throws is its song's failure, and the progress line.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "kyrbuild/song_runner.hpp"
#include "kyrbuild/text_width.hpp"

namespace {

TEST(SongRunner, KeepsTheSongsOrderAndRunsSideBySide) {
    // The first two songs wait for each other: with three workers they must
    // run at the same time.
    std::latch bothStarted(2);
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    const std::vector<std::string> names{"a", "b", "c", "d", "e"};
    const auto reports = kyrbuild::runSongs(
        names.size(), 3,
        [&](std::size_t index) {
            const int now = ++running;
            int seen = mostAtOnce.load();
            while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
            }
            if (index < 2) bothStarted.arrive_and_wait();
            // Later songs finish first.
            std::this_thread::sleep_for(std::chrono::milliseconds(2 * (5 - static_cast<int>(index))));
            --running;
            if (index == 3) throw std::runtime_error("broken");
            kyrbuild::SongReport report;
            report.input = names[index];
            return report;
        },
        names);
    ASSERT_EQ(reports.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(reports[i].input, names[i]);
    EXPECT_FALSE(reports[3].ok());
    EXPECT_EQ(*reports[3].error, "internal error: broken");
    EXPECT_GT(mostAtOnce.load(), 1);
    EXPECT_LE(mostAtOnce.load(), 3);
}

TEST(SongRunner, ProgressLineShowsDoneOfTotalAndEndsClean) {
    std::ostringstream progress;
    const std::vector<std::string> names{"first.vgm", "second.vgz"};
    // Drawn at every start and end of a song; no clock ticks in this test.
    kyrbuild::ProgressLine line{&progress, std::chrono::hours(1)};
    kyrbuild::runSongs(
        names.size(), 1,
        [&](std::size_t index) {
            kyrbuild::SongReport report;
            report.input = names[index];
            return report;
        },
        names, line);
    const std::string text = progress.str();
    // The lines drawn, each behind a carriage return: count, elapsed time, songs in work.
    std::vector<std::string> drawn;
    for (std::size_t at = text.find('\r'); at != std::string::npos;) {
        const std::size_t next = text.find('\r', at + 1);
        drawn.push_back(text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
        at = next;
    }
    const auto hasLine = [&](const std::string& count, const std::string& working) {
        for (const auto& line : drawn) {
            if (line.rfind(count, 0) == 0 && line.find(working) != std::string::npos) return true;
        }
        return false;
    };
    EXPECT_TRUE(hasLine("[0/2] ", "  first.vgm")) << text;
    EXPECT_TRUE(hasLine("[1/2] ", "  second.vgz")) << text;
    EXPECT_TRUE(hasLine("[2/2] ", "")) << text;
    // The last thing drawn is a blank line for the table to start on.
    EXPECT_EQ(text.back(), '\r');
}

// The line fits the terminal (one column spare, wide characters counted
// twice) and keeps as much of each song's name as the width allows.
TEST(SongRunner, ProgressLineFitsTheTerminal) {
    using kyrbuild::displayWidth;
    const std::string longName = "Disc 1/ソニック・ザ・ヘッジホッグ - Green Hill Zone (Act 1) [extended mix].vgz";
    const struct {
        std::size_t width;
        std::vector<std::string> inWork;
        std::string expected;
    } cases[] = {
        {80, {"a.vgm"}, "[3/29] 1:05  a.vgm"},
        {40, {longName}, "[3/29] 1:05  Disc 1/ソニック・ザ・ヘ..."},
        {40, {"first.vgm", "second.vgm"}, "[3/29] 1:05  first.vgm  second.vgm"},
        {12, {"a.vgm"}, "[3/29] 1:05"},
        {10, {"a.vgm"}, "[3/29]..."},
    };
    for (const auto& c : cases) {
        const std::string line = kyrbuild::progressText(3, 29, std::chrono::seconds(65), c.inWork, c.width);
        EXPECT_EQ(line, c.expected) << c.width;
        EXPECT_LT(displayWidth(line), c.width) << line;
    }
    // Two long names share the room.
    const std::string two = kyrbuild::progressText(3, 29, std::chrono::seconds(65), {longName, "Disc 2/pantry.vgm"}, 60);
    EXPECT_LT(displayWidth(two), 60u) << two;
    EXPECT_NE(two.find("  Disc 1/"), std::string::npos) << two;
    EXPECT_NE(two.find("  Disc 2/"), std::string::npos) << two;
}

TEST(TextWidth, CountsColumnsNotBytes) {
    EXPECT_EQ(kyrbuild::displayWidth("pantry"), 6u);
    EXPECT_EQ(kyrbuild::displayWidth("Müller"), 6u);
    EXPECT_EQ(kyrbuild::displayWidth("ソニック"), 8u);
    EXPECT_EQ(kyrbuild::displayWidth("e\xCC\x81"), 1u);  // e and a combining acute
    EXPECT_EQ(kyrbuild::displayWidth("\xFF\xC3"), 2u);    // malformed bytes: one column each
    EXPECT_EQ(kyrbuild::fitToWidth("ソニック", 7), "ソニ...");
    EXPECT_EQ(kyrbuild::fitToWidth("ソニック", 6), "ソ...");
    EXPECT_EQ(kyrbuild::fitToWidth("Müller", 6), "Müller");
}

// With weights, the heaviest songs start first (one worker shows the order);
// the reports stay in the songs' order.
TEST(SongRunner, HeaviestSongsStartFirst) {
    const std::vector<std::string> names{"a", "b", "c", "d"};
    std::vector<std::size_t> started;
    const auto reports = kyrbuild::runSongs(
        names.size(), 1,
        [&](std::size_t index) {
            started.push_back(index);
            kyrbuild::SongReport report;
            report.input = names[index];
            return report;
        },
        names, {}, {10, 40, 10, 30});
    EXPECT_EQ(started, (std::vector<std::size_t>{1, 3, 0, 2}));
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(reports[i].input, names[i]);
}

}  // namespace
