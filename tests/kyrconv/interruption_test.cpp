// kyrconv through the binary, ended by a signal at seeded moments: out.kyr
// is the earlier one or the complete new one, and no out.kyr.part is left.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <random>

#include "kyrconv_fixtures.hpp"
#include "test_support.hpp"

using kyrtest::Bytes;
using kyrtest::ScratchDir;

namespace {

// Well-formed commands, many register writes per wait, behind a zero header:
// long enough for a run of a good fraction of a second.
Bytes busyGym(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes commands;
    while (commands.size() + 3 < size) {
        const unsigned kind = rng() % 16;
        if (kind == 0) {
            commands.push_back(0x00);
        } else if (kind <= 3) {
            commands.insert(commands.end(), {0x03, static_cast<std::uint8_t>(rng())});
        } else {
            commands.insert(commands.end(), {static_cast<std::uint8_t>(1 + (kind & 1)),
                                             static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())});
        }
    }
    return kyrconvtest::gymFile(commands);
}

TEST(ConverterInterrupted, LeavesTheEarlierStreamOrTheNewOne) {
    const Bytes gym = busyGym(std::size_t{6} << 20, 5);
    Bytes complete;
    std::chrono::microseconds duration{};
    {
        const ScratchDir dir;
        kyrtest::writeFile(dir / "song.gym", gym);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(kyrtest::finishProgram(kyrtest::startProgram(KYRCONV_EXE, {"song.gym"}, dir.path())), 0);
        duration = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        complete = kyrtest::readFile(dir / "out.kyr");
    }
    const Bytes earlier = {0xFF, 0xFF, 0xFB};
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    std::mt19937 rng(99);
    for (int trial = 0; trial < 15; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const ScratchDir dir;
        kyrtest::writeFile(dir / "song.gym", gym);
        kyrtest::writeFile(dir / "out.kyr", earlier);
        const auto delay = std::chrono::microseconds(rng() % (duration.count() * 11 / 10 + 1));
        const int signal = signals[trial % 3];
        const int status = kyrtest::runAndSignal(KYRCONV_EXE, {"song.gym"}, dir.path(), delay, signal);
        const Bytes out = kyrtest::readFile(dir / "out.kyr");
        if (status == 128 + signal) {
            EXPECT_TRUE(out == earlier || out == complete) << out.size() << " bytes";
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(out, complete);
        }
        EXPECT_EQ(kyrtest::namesIn(dir.path()), (std::vector<std::string>{"out.kyr", "song.gym"}));
    }
}

}  // namespace
