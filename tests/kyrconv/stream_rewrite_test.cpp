/*
 * Tests the three passes that turn a decoded GYM log into the final stream: findFrameEnd locates
 * where a frame closes, sortChips groups each frame's writes by chip, and keepLastWrites reduces
 * each frame to its key events plus the registers whose values changed. Table cases pin down each
 * pass on small streams, and a worked example follows one decoded flush through both rewrite
 * passes. Property tests then replay the decoded stream and the rewritten stream frame by frame
 * and require the same key events and register images, over seeded random logs and the optional
 * corpus. A last test feeds arbitrary bytes to every pass to check that it stays inside the data.
 */
#include <gtest/gtest.h>

#include <random>

#include "kyr/stream_format.hpp"
#include "kyrconv/gym_decode.hpp"
#include "kyrconv/stream_rewrite.hpp"
#include "test_support.hpp"

using kyrtest::bytes;
using kyrtest::Bytes;
using kyrtest::hex;

namespace {

// --- frame scan ----------------------------------------------------------------

struct FrameEndCase {
    // Names the gtest instance through the suite's name generator, so it must be a valid, unique
    // test name.
    const char* name;
    Bytes stream;
    // Index where the scan starts; it may equal the data size, as the bounds test below passes.
    std::size_t from;
    // Expected index one past the closing 0xFF or 0xFB, or the data size when no closing byte
    // comes first; a lone 0xFF from 0 gives 1, and an empty stream gives 0.
    std::size_t end;
};

class FrameEndTest : public testing::TestWithParam<FrameEndCase> {};

// The cases show how findFrameEnd scans: a register byte and its value are stepped over as a pair,
// and 0xFC/0xFD take one byte. In A0 FF FF, the first FF is a value, so the end is 3, not 2.
TEST_P(FrameEndTest, FindsTheEndOfTheFrame) {
    const auto& c = GetParam();
    EXPECT_EQ(kyrconv::findFrameEnd(c.stream, c.from), c.end);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameEndTest,
    testing::Values(FrameEndCase{"lone_frame_end", bytes({0xFF}), 0, 1},
                    FrameEndCase{"stream_end_closes", bytes({0x30, 1, 0xFB, 0x40, 2}), 0, 3},
                    FrameEndCase{"value_FF_is_not_a_frame_end", bytes({0xA0, 0xFF, 0xFF}), 0, 3},
                    FrameEndCase{"selects_are_one_byte", bytes({0xFC, 0xFD, 0x30, 1, 0xFF, 0x40}), 0, 5},
                    FrameEndCase{"from_a_later_position", bytes({0xFF, 0xFF}), 1, 2},
                    FrameEndCase{"no_end_before_the_data_ends", bytes({0x30, 1}), 0, 2},
                    FrameEndCase{"register_without_value", bytes({0x30}), 0, 1},
                    FrameEndCase{"empty", {}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the worked example of both passes ---------------------------------------

const Bytes FIRST_FLUSH_PURE = bytes({0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00, 0x08,
                                      0x0F, 0x09, 0x0F, 0x0A, 0x0F, 0xFD, 0x06, 0x00, 0x09, 0x0F, 0xFF, 0xFB});

// Traces one flush: sortChips writes an opening FF, then each frame as its chip 0 writes, FD and
// its chip 1 writes, with FF before each later frame and no FB, so 25 bytes become 1 + 18 + 1 + 4
// + 1 + 1 = 26. keepLastWrites writes FF FF, each frame's registers in descending order with FD
// only when chip 1 wrote, and one FF per later frame, so the total is again 2 + 18 + 5 + 1 = 26.
TEST(RewritePasses, WorkedExample) {
    ASSERT_EQ(FIRST_FLUSH_PURE.size(), 25u);
    const Bytes sorted = kyrconv::sortChips(FIRST_FLUSH_PURE);
    EXPECT_EQ(hex(sorted), "FF 00 00 01 00 02 00 03 00 04 00 05 00 08 0F 09 0F 0A 0F FD 06 00 09 0F FF FD");
    EXPECT_EQ(sorted.size(), 26u);
    const Bytes last = kyrconv::keepLastWrites(sorted);
    EXPECT_EQ(hex(last), "FF FF 0A 0F 09 0F 08 0F 05 00 04 00 03 00 02 00 01 00 00 00 FD 09 0F 06 00 FF");
    EXPECT_EQ(last.size(), 26u);
}

// --- chip sort -----------------------------------------------------------------

struct SortCase {
    // Gives the gtest instance its name through the suite's name generator.
    const char* name;
    // Input in the decoder's form: writes separated by 0xFF, chips switched by 0xFC/0xFD, closed
    // by 0xFB.
    Bytes pure;
    // Expected output as hex text. Every frame, empty or not, gets an FD, as the empty_stream case
    // shows: FB alone becomes FF FD.
    const char* sorted;
};

class SortChipsTest : public testing::TestWithParam<SortCase> {};

// A pair cut short at the end is dropped, and a frame's chip selection does not carry into the
// next frame, as the cases below show.
TEST_P(SortChipsTest, GroupsEachFrameByChip) {
    EXPECT_EQ(hex(kyrconv::sortChips(GetParam().pure)), GetParam().sorted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SortChipsTest,
    testing::Values(
        SortCase{"empty_stream", bytes({0xFB}), "FF FD"},
        SortCase{"lone_frame_then_end", bytes({0xFF, 0xFB}), "FF FD FF FD"},
        SortCase{"interleaved_chips_keep_their_order",
                 bytes({0x30, 1, 0xFD, 0x30, 2, 0xFC, 0x31, 3, 0xFD, 0x28, 0xF0, 0xFF, 0xFB}),
                 "FF 30 01 31 03 FD 30 02 28 F0 FF FD"},
        // Each frame starts on chip 0, whatever the previous one selected last.
        SortCase{"frame_starts_on_chip0", bytes({0xFD, 0x30, 1, 0xFF, 0x30, 2, 0xFB}), "FF FD 30 01 FF 30 02 FD"},
        SortCase{"pair_with_value_FF", bytes({0xA0, 0xFF, 0xFF, 0xFB}), "FF A0 FF FD FF FD"},
        SortCase{"register_cut_off_at_end", bytes({0x30, 1, 0x40}), "FF 30 01 FD"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- last writes ----------------------------------------------------------------

struct LastCase {
    // Gives the gtest instance its name through the suite's name generator.
    const char* name;
    // Input in sortChips' output form: each frame opened by FF, with one FD between its chip 0 and
    // chip 1 writes.
    Bytes sorted;
    const char* last;
};

class KeepLastWritesTest : public testing::TestWithParam<LastCase> {};

// The cases fix the pass's rules: 0x28 key events are all kept, in order and first in the frame.
// Other registers keep only their last value in a frame and are written only when that value
// differs from the chip's previous one. Both bytes of a frequency pair are written, high byte
// first, when either byte changes.
TEST_P(KeepLastWritesTest, KeepsKeyEventsAndChangedRegisters) {
    EXPECT_EQ(hex(kyrconv::keepLastWrites(GetParam().sorted)), GetParam().last);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeepLastWritesTest,
    testing::Values(
        LastCase{"empty_input", {}, ""},
        LastCase{"begins_with_two_frame_ends", bytes({0xFF, 0xFD}), "FF FF"},
        LastCase{"only_chip1_writes", bytes({0xFF, 0xFD, 0x30, 1, 0xFF, 0xFD}), "FF FF FD 30 01 FF"},
        LastCase{"nothing_changes_is_a_lone_frame_end", bytes({0xFF, 0x30, 1, 0xFD, 0xFF, 0x30, 1, 0xFD}),
                 "FF FF 30 01 FF"},
        LastCase{"key_events_first_in_order", bytes({0xFF, 0x40, 1, 0x28, 0x00, 0x28, 0xF0, 0xFD}),
                 "FF FF 28 00 28 F0 40 01"},
        LastCase{"repeated_key_events_all_written", bytes({0xFF, 0x28, 0xF0, 0xFD, 0xFF, 0x28, 0xF0, 0xFD}),
                 "FF FF 28 F0 FF 28 F0"},
        LastCase{"chip1_key_events", bytes({0xFF, 0xFD, 0x28, 0xF1, 0x50, 2}), "FF FF FD 28 F1 50 02"},
        LastCase{"new_value_then_old_value_writes_nothing",
                 bytes({0xFF, 0x40, 1, 0xFD, 0xFF, 0x40, 2, 0x40, 1, 0xFD}), "FF FF 40 01 FF"},
        LastCase{"last_value_in_the_frame_wins", bytes({0xFF, 0x40, 1, 0x40, 2, 0xFD}), "FF FF 40 02"},
        LastCase{"registers_in_descending_order",
                 bytes({0xFF, 0x30, 1, 0xB0, 2, 0xA4, 0x22, 0xA0, 0x8F, 0x08, 0x0F, 0x28, 0xF0, 0xAC, 0x12, 0xA8,
                        0x11, 0xB3, 4, 0xFD}),
                 "FF FF 28 F0 B3 04 B0 02 AC 12 A8 11 A4 22 A0 8F 30 01 08 0F"},
        LastCase{"octave_jump_rewrites_the_pair",
                 bytes({0xFF, 0xA4, 0x22, 0xA0, 0x8F, 0xFD, 0xFF, 0xA4, 0x2A, 0xA0, 0x8F, 0xFD}),
                 "FF FF A4 22 A0 8F FF A4 2A A0 8F"},
        LastCase{"low_byte_step_rewrites_the_pair",
                 bytes({0xFF, 0xA4, 0x22, 0xA0, 0x8F, 0xFD, 0xFF, 0xA4, 0x22, 0xA0, 0x90, 0xFD}),
                 "FF FF A4 22 A0 8F FF A4 22 A0 90"},
        LastCase{"unchanged_pair_is_not_rewritten",
                 bytes({0xFF, 0xA4, 0x22, 0xA0, 0x8F, 0xFD, 0xFF, 0xA4, 0x22, 0xA0, 0x8F, 0xFD}),
                 "FF FF A4 22 A0 8F FF"},
        // 0xA3 has 0xA7 as its high byte: without one in the frame, what was
        // last written goes out with it, 0 when nothing was.
        LastCase{"a3_without_a7_ever", bytes({0xFF, 0xA3, 0x34, 0xFD}), "FF FF A7 00 A3 34"},
        LastCase{"a3_with_earlier_a7", bytes({0xFF, 0xA7, 0x12, 0xA3, 0x34, 0xFD, 0xFF, 0xA3, 0x35, 0xFD}),
                 "FF FF A7 12 A3 34 FF A7 12 A3 35"},
        LastCase{"ab_on_chip1", bytes({0xFF, 0xFD, 0xAB, 0x01}), "FF FF FD AF 00 AB 01"},
        // A high byte alone is remembered but not written.
        LastCase{"high_byte_alone_writes_nothing", bytes({0xFF, 0xA4, 0x22, 0xFD}), "FF FF"},
        LastCase{"chips_tracked_separately", bytes({0xFF, 0x40, 1, 0xFD, 0x40, 1, 0xFF, 0xFD, 0x40, 2}),
                 "FF FF 40 01 FD 40 01 FF FD 40 02"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the three passes keep the music -------------------------------------------

// What a stream does, frame by frame: each chip's key events in order and the
// register values at the end of the frame.  0xA3/0xA7 and 0xAB/0xAF belong to
// no channel; the decoder passes them as plain pairs while the last-writes pass
// pairs them like frequencies (tested in the table above), so they are left out.
struct FrameEffect {
    // Key-register values per chip, in the order they appear within the frame.
    std::array<std::vector<int>, 2> keys;
    // Both chips' register values as they stand when the frame closes, carried over from earlier
    // frames.
    kyr::RegisterImage registers{};
};

// Frames are split at FF or FB, and each frame starts on chip 0 again. A register cut off without
// its value ends the walk. So a source stream closed by FB yields one trailing empty frame.
std::vector<FrameEffect> replay(const Bytes& stream) {
    std::vector<FrameEffect> frames(1);
    kyr::RegisterImage registers = kyr::blankRegisterImage();
    int chip = 0;
    std::size_t p = 0;
    while (p < stream.size()) {
        const auto code = stream[p];
        if (code == kyr::FRAME_END || code == kyr::STREAM_END) {
            frames.back().registers = registers;
            frames.emplace_back();
            chip = 0;
            ++p;
        } else if (code == kyr::CHIP0_SELECT || code == kyr::CHIP1_SELECT) {
            chip = code == kyr::CHIP1_SELECT ? 1 : 0;
            ++p;
        } else {
            if (p + 1 >= stream.size()) break;
            const bool channelless = code == 0xA3 || code == 0xA7 || code == 0xAB || code == 0xAF;
            // Key events are recorded per frame rather than kept in the register image, since
            // repeated identical key events are music too.
            if (code == kyr::KEY_REGISTER) frames.back().keys[static_cast<std::size_t>(chip)].push_back(stream[p + 1]);
            else if (!channelless) registers[static_cast<std::size_t>(chip)][code] = stream[p + 1];
            p += 2;
        }
    }
    // Gives the frame after the last FF or FB the final register image as well, so the last frames
    // of both streams can be compared.
    frames.back().registers = registers;
    return frames;
}

// Source frame i of the pure stream is frame i + 2 of the final stream; the
// final stream's two leading frames do nothing.
void expectSameMusic(const Bytes& pure, const Bytes& last) {
    // Register images accumulate over the whole stream, so comparing end-of-frame images also
    // catches a write that lands in the wrong frame.
    const auto source = replay(pure);
    const auto result = replay(last);
    // The pure stream's 0xFB closes its last frame: drop the empty frame after it.
    ASSERT_EQ(result.size(), source.size() - 1 + 2);
    // Stops before the source's trailing empty frame, which has no counterpart in the result.
    for (std::size_t i = 0; i + 1 < source.size(); ++i) {
        const auto& a = source[i];
        const auto& b = result[i + 2];
        ASSERT_EQ(a.keys, b.keys) << "frame " << i;
        ASSERT_EQ(a.registers, b.registers) << "frame " << i;
    }
}

// Builds raw GYM commands. One kind in eight is the one-byte 0x00 code, two in eight are 0x03
// followed by a random byte, and five in eight are 1 or 2 followed by a register from the list and
// a value. The list includes the 0xA3/0xA7 and 0xAB/0xAF pairs and the frequency pairs, so the
// pairing rules get exercised.
Bytes randomCommands(std::mt19937& rng, std::size_t count) {
    static const int registers[] = {0x28, 0x30, 0x41, 0x52, 0x9E, 0xA0, 0xA1, 0xA2, 0xA4, 0xA5, 0xA6, 0xA8,
                                    0xAC, 0xA3, 0xA7, 0xAB, 0xAF, 0xB0, 0xB2, 0xB4, 0x22, 0x2A};
    Bytes out;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned kind = rng() % 8;
        if (kind == 0) {
            out.push_back(0x00);
        } else if (kind <= 2) {
            out.push_back(0x03);
            out.push_back(static_cast<std::uint8_t>(rng()));
        } else {
            out.push_back(static_cast<std::uint8_t>(1 + rng() % 2));
            out.push_back(static_cast<std::uint8_t>(registers[rng() % std::size(registers)]));
            // Few values, so that repeats and changes back both happen.
            out.push_back(static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() : rng() % 3));
        }
    }
    return out;
}

TEST(RewritePasses, KeepTheMusicOfRandomLogs) {
    // Fixed seeds keep each failing round reproducible.
    std::mt19937 rng(1234);
    for (int round = 0; round < 50; ++round) {
        // The logs hold 200 to 599 commands and have no header, so decoding starts at offset 0.
        const Bytes commands = randomCommands(rng, 200 + rng() % 400);
        const Bytes pure = kyrconv::decodeGym(commands, 0).stream;
        const Bytes last = kyrconv::keepLastWrites(kyrconv::sortChips(pure));
        SCOPED_TRACE("round " + std::to_string(round));
        expectSameMusic(pure, last);
    }
}

TEST(RewritePassesSlow, KeepTheMusicOfTheCorpus) {
    const auto files = kyrtest::corpusGymFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << kyrtest::corpusDir();
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const Bytes gym = kyrtest::readFile(file);
        // Corpus files carry a header, so decoding starts where gymCommandStart says the commands
        // begin.
        const Bytes pure = kyrconv::decodeGym(gym, kyr::gymCommandStart(gym)).stream;
        expectSameMusic(pure, kyrconv::keepLastWrites(kyrconv::sortChips(pure)));
    }
}

// Streams the converter never writes (any byte anywhere, cut anywhere) must
// still be walked without reading outside them; the sanitizer build checks it.
TEST(RewritePasses, ArbitraryBytesStayInBounds) {
    // Roughly one byte in three is drawn from 0xFA–0xFF, so control codes, pairs cut short and
    // values of FF come up often.
    std::mt19937 rng(99);
    for (int round = 0; round < 300; ++round) {
        Bytes data(rng() % 64);
        for (auto& b : data) b = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0xFA + rng() % 6 : rng());
        const Bytes sorted = kyrconv::sortChips(data);
        const Bytes last = kyrconv::keepLastWrites(sorted);
        if (!data.empty()) {
            ASSERT_GE(sorted.size(), 2u);
            EXPECT_EQ(sorted[0], kyr::FRAME_END);
            ASSERT_GE(last.size(), 2u);
            EXPECT_EQ(hex({last[0], last[1]}), "FF FF");
        }
        // keepLastWrites is also given unsorted data here; for any non-empty input it must still
        // write something.
        EXPECT_FALSE(kyrconv::keepLastWrites(data).empty() && !data.empty());
        for (std::size_t p = 0; p <= data.size(); ++p) {
            // Every start position, including the data size itself, must give an end inside the
            // data that lies past the start, unless the start is already at the end.
            const std::size_t end = kyrconv::findFrameEnd(data, p);
            ASSERT_LE(end, data.size());
            ASSERT_TRUE(end > p || p == data.size());
        }
        // The start offset may lie past the data's end; the decoded stream must still end with its
        // FB.
        const auto decoded = kyrconv::decodeGym(data, rng() % 70);
        ASSERT_FALSE(decoded.stream.empty());
        EXPECT_EQ(decoded.stream.back(), kyr::STREAM_END);
    }
}

}  // namespace
