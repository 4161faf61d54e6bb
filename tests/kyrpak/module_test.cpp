#include <gtest/gtest.h>

#include <array>

#include "kyrpak/module.hpp"
#include "test_support.hpp"

using kyrtest::bytes;

TEST(ModuleName, FollowsTheLastDotRule) {
    const std::pair<const char*, const char*> cases[] = {
        {"song.kyd", "song.kyc"},
        {"song.mid.kyr", "song.mid.kyc"},
        {"song", "song.kyc"},
        {"song.", "song.kyc"},
        {"song.data", "song.data.kyc"},
        {"out.kyr", "out.kyc"},
        {"a.b\\song", "a.b\\song.kyc"},
        {"d.x\\a", "d.kyc"},
        {"music/album.v2/track", "music/album.v2/track.kyc"},
        {"music/tune.kyr", "music/tune.kyc"},
        {".kyr", ".kyc"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(kyrpak::moduleName(input), expected) << input;
}

TEST(ModuleLayout, WithoutStreamHeader) {
    const std::array<std::int32_t, 6> sizes{10, 4, 4, 4, 4, 5};
    const auto offsets = kyrpak::channelOffsets(3, sizes);
    ASSERT_TRUE(offsets);
    EXPECT_EQ((*offsets)[0], 37);
    EXPECT_EQ((*offsets)[1], 47);
    EXPECT_EQ((*offsets)[5], 37 + 10 + 4 * 4);
    const auto header = kyrpak::moduleHeader(*offsets, {});
    ASSERT_EQ(header.size(), 37u);
    EXPECT_EQ(std::string(header.begin(), header.begin() + 10), "KYRpak1.12");
    EXPECT_EQ(kyrtest::hex({header.begin() + 10, header.begin() + 22}), "25 00 2F 00 33 00 37 00 3B 00 3F 00");
    for (int i = 22; i < 37; ++i) EXPECT_EQ(header[static_cast<std::size_t>(i)], 0) << i;
}

TEST(ModuleLayout, WithStreamHeaderStrings) {
    const auto strings = bytes({'a', 'b', 0, 0, 'c', 0});
    const std::array<std::int32_t, 6> sizes{3, 3, 3, 3, 3, 3};
    const auto offsets = kyrpak::channelOffsets(6, sizes);
    ASSERT_TRUE(offsets);
    EXPECT_EQ((*offsets)[0], 40);
    const auto header = kyrpak::moduleHeader(*offsets, strings);
    ASSERT_EQ(header.size(), 40u);
    EXPECT_EQ(kyrtest::Bytes(header.begin() + 34, header.end()), strings);
    EXPECT_EQ(header[10], 40);
    EXPECT_EQ(header[11], 0);
}

TEST(ModuleLayout, OffsetsMustFitSixteenBits) {
    // Channel 5 starting exactly at 65535 still fits; one byte more does not.
    std::array<std::int32_t, 6> sizes{65535 - 37, 0, 0, 0, 0, 100000};
    EXPECT_TRUE(kyrpak::channelOffsets(3, sizes));
    sizes[4] = 1;
    EXPECT_FALSE(kyrpak::channelOffsets(3, sizes));
    const auto offsets = kyrpak::channelOffsets(3, std::array<std::int32_t, 6>{300, 0, 0, 0, 0, 0});
    ASSERT_TRUE(offsets);
    EXPECT_EQ((*offsets)[1], 337);  // 0x0151: low byte first in the file
    const auto header = kyrpak::moduleHeader(*offsets, {});
    EXPECT_EQ(header[12], 0x51);
    EXPECT_EQ(header[13], 0x01);
}
