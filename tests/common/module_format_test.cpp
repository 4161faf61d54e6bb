/*
 * Checks how a module is laid out. channelOffsets turns the size of a header string area and six
 * channel code sizes into six 16-bit channel starts. moduleHeader writes the fixed text, those
 * starts low byte first, and the string area. assembleModule joins a stream's header strings with
 * the channel codes. The string area follows a 34-byte fixed part, so a three-byte area puts
 * channel 0 at 37 and a six-byte one puts it at 40.
 */
#include <gtest/gtest.h>

#include <array>

#include "kyr/module_format.hpp"
#include "test_support.hpp"

using kyrtest::bytes;

TEST(ModuleLayout, WithoutStreamHeader) {
    // Offsets add up: channel 0 at 37, channel 1 at 37 + 10 = 47, and channel 5 at 37 + 10 + 4·4 =
    // 63; the size of the last channel moves no start.
    const std::array<std::int32_t, 6> sizes{10, 4, 4, 4, 4, 5};
    const auto offsets = kyr::channelOffsets(3, sizes);
    ASSERT_TRUE(offsets);
    EXPECT_EQ((*offsets)[0], 37);
    EXPECT_EQ((*offsets)[1], 47);
    EXPECT_EQ((*offsets)[5], 37 + 10 + 4 * 4);
    const auto header = kyr::moduleHeader(*offsets, {});
    ASSERT_EQ(header.size(), 37u);
    EXPECT_EQ(std::string(header.begin(), header.begin() + 10), "KYRpak1.12");
    EXPECT_EQ(kyrtest::hex({header.begin() + 10, header.begin() + 22}), "25 00 2F 00 33 00 37 00 3B 00 3F 00");
    // Bytes 22 to 33 stay zero here, and bytes 34 to 36 are the three zero bytes of an empty
    // string area.
    for (int i = 22; i < 37; ++i) EXPECT_EQ(header[static_cast<std::size_t>(i)], 0) << i;
}

TEST(ModuleLayout, WithStreamHeaderStrings) {
    const auto strings = bytes({'a', 'b', 0, 0, 'c', 0});
    const std::array<std::int32_t, 6> sizes{3, 3, 3, 3, 3, 3};
    const auto offsets = kyr::channelOffsets(6, sizes);
    ASSERT_TRUE(offsets);
    EXPECT_EQ((*offsets)[0], 40);
    const auto header = kyr::moduleHeader(*offsets, strings);
    ASSERT_EQ(header.size(), 40u);
    EXPECT_EQ(kyrtest::Bytes(header.begin() + 34, header.end()), strings);
    EXPECT_EQ(header[10], 40);
    EXPECT_EQ(header[11], 0);
}

TEST(ModuleLayout, OffsetsMustFitSixteenBits) {
    // Channel 5 starting exactly at 65535 still fits; one byte more does not.
    std::array<std::int32_t, 6> sizes{65535 - 37, 0, 0, 0, 0, 100000};
    // Only the starts are checked: the last channel's 100000 bytes do not count, but one more byte
    // in channel 4 moves channel 5 to 65536.
    EXPECT_TRUE(kyr::channelOffsets(3, sizes));
    sizes[4] = 1;
    EXPECT_FALSE(kyr::channelOffsets(3, sizes));
    const auto offsets = kyr::channelOffsets(3, std::array<std::int32_t, 6>{300, 0, 0, 0, 0, 0});
    ASSERT_TRUE(offsets);
    EXPECT_EQ((*offsets)[1], 337);  // 0x0151: low byte first in the file
    const auto header = kyr::moduleHeader(*offsets, {});
    EXPECT_EQ(header[12], 0x51);
    EXPECT_EQ(header[13], 0x01);
}

TEST(ModuleLayout, AssembledFromAStreamAndItsCodes) {
    const std::array<kyr::Bytes, 6> codes{bytes({0x7E, 0x7F}), bytes({0x7F}), bytes({0x00, 0x7F}),
                                          bytes({0x7F}), bytes({0x7F}), bytes({0xE0, 0x7F})};
    // With a header, its strings go into the module; without one, three zero bytes.
    const auto tagged = bytes({'K', 'Y', 'R', 'D', 'a', 'b', 0, 0, 'c', 0, 0xFF, 0xFB});
    const auto module = kyr::assembleModule(tagged, codes);
    ASSERT_TRUE(module);
    const auto offsets = kyr::channelOffsets(6, std::array<std::int32_t, 6>{2, 1, 2, 1, 1, 2});
    const auto header = kyr::moduleHeader(*offsets, bytes({'a', 'b', 0, 0, 'c', 0}));
    EXPECT_EQ(kyrtest::hex(*module), kyrtest::hex(header) + " 7E 7F 7F 00 7F 7F 7F E0 7F");
    const auto plain = kyr::assembleModule(bytes({0xFF, 0xFB}), codes);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->size(), 37U + 9U);
    EXPECT_EQ(kyr::headerStringArea(bytes({0xFF}), kyr::findStreamHeader(bytes({0xFF}))), bytes({0, 0, 0}));

    std::array<kyr::Bytes, 6> large = codes;
    // assembleModule also gives nothing once a channel start passes 65535.
    large[0].assign(65535 - 37 + 1, 0x00);  // channel 1 would start at 65536
    EXPECT_FALSE(kyr::assembleModule(bytes({0xFF, 0xFB}), large));
}
