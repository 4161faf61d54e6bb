/*
 * Checks how a register stream is cut up. It covers which byte values are register numbers, which
 * are invalid codes and which are one- or two-byte codes from 0xFA up. It covers how
 * findStreamHeader finds an optional magic and three NUL-terminated strings before the items. It
 * also covers how itemLength and nextItem step from one item to the next.
 */
#include <gtest/gtest.h>

#include "kyr/stream_format.hpp"
#include "test_support.hpp"

using kyrtest::bytes;

TEST(RegisterNumber, AcceptsExactlyTheWriteRanges) {
    for (int b = 0; b < 256; ++b) {
        // Register numbers are 0x00-0x1F, 0x28 and 0x30-0xB3; the gaps between these, and
        // 0xB4-0xF9, are invalid.
        const bool expected = b <= 0x1F || b == 0x28 || (b >= 0x30 && b <= 0xB3);
        EXPECT_EQ(kyr::isRegisterNumber(static_cast<std::uint8_t>(b)), expected) << b;
        const bool invalid = (b >= 0x20 && b <= 0x27) || (b >= 0x29 && b <= 0x2F) || (b >= 0xB4 && b <= 0xF9);
        EXPECT_EQ(kyr::isInvalidCode(static_cast<std::uint8_t>(b)), invalid) << b;
        // Every byte is exactly one of: register number, invalid, or a one/two-byte code 0xFA..0xFF.
        EXPECT_EQ(int(expected) + int(invalid) + int(b >= 0xFA), 1) << b;
    }
}

// headerBytes counts what follows the four magic bytes up to the last string's end, and
// itemsOffset is four more: "ab", "" and "c" take 6 bytes, so the items start at 10.
struct HeaderCase {
    const char* name;
    kyrtest::Bytes file;
    kyr::HeaderStatus status;
    bool hasHeader;
    std::size_t headerBytes;
    std::size_t itemsOffset;
};

class StreamHeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(StreamHeaderTest, FindsItemsStart) {
    const auto& c = GetParam();
    const auto header = kyr::findStreamHeader(c.file);
    EXPECT_EQ(header.status, c.status);
    EXPECT_EQ(header.hasHeader, c.hasHeader);
    EXPECT_EQ(header.headerBytes, c.headerBytes);
    EXPECT_EQ(header.itemsOffset, c.itemsOffset);
}

// Fewer than four bytes is tooShort. With the magic present but the strings cut off, the header
// runs to the end of the file: 'a', 0, 'b' gives 3 and 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamHeaderTest,
    testing::Values(
        HeaderCase{"empty", {}, kyr::HeaderStatus::tooShort, false, 0, 0},
        HeaderCase{"three_bytes", bytes({'K', 'Y', 'R'}), kyr::HeaderStatus::tooShort, false, 0, 0},
        HeaderCase{"no_magic", bytes({0xFF, 0xFF, 0xA4, 0x22, 0xFB}), kyr::HeaderStatus::noHeader, false, 0, 0},
        HeaderCase{"magic_differs_in_last_byte", bytes({'K', 'Y', 'R', 'd', 0, 0, 0}), kyr::HeaderStatus::noHeader,
                   false, 0, 0},
        HeaderCase{"empty_strings", bytes({'K', 'Y', 'R', 'D', 0, 0, 0}), kyr::HeaderStatus::complete, true, 3, 7},
        HeaderCase{"strings_ab_empty_c", bytes({'K', 'Y', 'R', 'D', 'a', 'b', 0, 0, 'c', 0, 0xFF}),
                   kyr::HeaderStatus::complete, true, 6, 10},
        HeaderCase{"unterminated", bytes({'K', 'Y', 'R', 'D', 'a', 0, 'b'}), kyr::HeaderStatus::unterminated, true, 3,
                   7},
        HeaderCase{"magic_only", bytes({'K', 'Y', 'R', 'D'}), kyr::HeaderStatus::unterminated, true, 0, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StreamItems, LengthOfEachItemAndOfOneCutOffByTheEnd) {
    const struct {
        int code;
        std::size_t length;
    } cases[] = {{0x00, 2}, {0x1F, 2}, {0x28, 2}, {0x30, 2}, {0xB3, 2}, {0xFE, 2},
                 {0x20, 1}, {0xB4, 1}, {0xFA, 1}, {0xFB, 1}, {0xFC, 1}, {0xFD, 1}, {0xFF, 1}};
    // Register numbers and 0xFE take a value byte; invalid codes and the other codes from 0xFA up
    // are one byte alone.
    for (const auto& c : cases) EXPECT_EQ(kyr::itemLength(static_cast<std::uint8_t>(c.code)), c.length) << c.code;

    // A0 69 | FE 03 | FA | 29 | A4, the last cut off by the end.
    const auto items = bytes({0xA0, 0x69, 0xFE, 0x03, 0xFA, 0x29, 0xA4});
    std::vector<std::size_t> starts;
    for (std::size_t pos = 0; pos < items.size(); pos = kyr::nextItem(items, pos)) starts.push_back(pos);
    EXPECT_EQ(starts, (std::vector<std::size_t>{0, 2, 4, 5, 6}));
    // An item cut off by the end still steps to the end, so a loop over nextItem stops.
    EXPECT_EQ(kyr::nextItem(items, 6), items.size());
}
