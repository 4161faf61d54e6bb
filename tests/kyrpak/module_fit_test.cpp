// How much of a song too long for a module fits: the beginning found by
// compiling is the longest that fits, and the overshoot is the last channel's.
#include <gtest/gtest.h>

#include "kyrpak/module_fit.hpp"
#include "test_support.hpp"

using kyrtest::Bytes;

namespace {

// Frames of channel-0 frequencies never seen before: code that does not compress.
Bytes unpackableStream(int frames) {
    Bytes stream;
    for (int i = 0; i < frames; ++i) {
        stream.insert(stream.end(), {0xA4, static_cast<std::uint8_t>(i % 256), 0xA0,
                                     static_cast<std::uint8_t>(i / 256), 0xFF});
    }
    stream.push_back(0xFB);
    return stream;
}

TEST(StreamBeginning, CutsAtWholeFrames) {
    // Header, a frame, an empty frame ended by 0xFE 2 and its 4 empty frames, a frame, the end.
    const Bytes stream = kyrtest::bytes({'K', 'Y', 'R', 'D', 'T', 0, 0, 0, 0xA4, 0x22, 0xFF, 0xFE, 0x02, 0x28, 0xF0,
                                         0xFF, 0xFB});
    const struct {
        std::int64_t frames;
        Bytes expected;
    } cases[] = {
        {0, kyrtest::bytes({'K', 'Y', 'R', 'D', 'T', 0, 0, 0, 0xFB})},
        {1, kyrtest::bytes({'K', 'Y', 'R', 'D', 'T', 0, 0, 0, 0xA4, 0x22, 0xFF, 0xFB})},
                {5, kyrtest::bytes({'K', 'Y', 'R', 'D', 'T', 0, 0, 0, 0xA4, 0x22, 0xFF, 0xFB})},  // the run is kept whole
        {6, kyrtest::bytes({'K', 'Y', 'R', 'D', 'T', 0, 0, 0, 0xA4, 0x22, 0xFF, 0xFE, 0x02, 0xFB})},
        {99, stream},
    };
    for (const auto& c : cases) EXPECT_EQ(kyrpak::streamBeginning(stream, c.frames), c.expected) << c.frames;
}

TEST(ModuleFitSlow, TheBeginningFoundIsTheLongestThatFits) {
    const Bytes stream = unpackableStream(25000);
    const auto failed = kyrpak::compileModule(stream);
    ASSERT_EQ(failed.error, kyrpak::CompileError::moduleTooLarge);
    const auto fit = kyrpak::findModuleFit(stream, failed, {});
    EXPECT_EQ(fit.firstChannelBeyond, 1);
    EXPECT_EQ(fit.frames, 25000);
    // Every channel after the first starts behind it: the last one is over by
    // as much as the first one beyond, plus the code of the channels between.
    std::int64_t between = 0;
    for (int channel = 1; channel < 5; ++channel) between += failed.channelSizes[static_cast<std::size_t>(channel)];
    EXPECT_EQ(fit.lastChannelOver, failed.overflow->bytesOver + between);
    EXPECT_TRUE(kyrpak::compileModule(kyrpak::streamBeginning(stream, fit.fittingFrames)).ok());
    EXPECT_FALSE(kyrpak::compileModule(kyrpak::streamBeginning(stream, fit.fittingFrames + 1)).ok());
    ASSERT_TRUE(fit.bestFits.has_value());
    EXPECT_FALSE(*fit.bestFits);
    const std::string text = kyrpak::moduleFitText(fit);
    EXPECT_NE(text.find("FM 2 to FM 6 would start beyond"), std::string::npos) << text;
    EXPECT_NE(text.find("of the song's 6:56 fit; --best does not make it fit either"), std::string::npos) << text;
}

}  // namespace
