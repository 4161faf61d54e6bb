// Replay of single channel codes: the op rules, the replay order of slides,
// back-pointers resolved from their own position, and malformed codes.
#include <gtest/gtest.h>

#include <random>

#include "kyr/bytes.hpp"
#include "kyrplayer/replay.hpp"
#include "test_support.hpp"

using kyrtest::bytes;
using kyrtest::Bytes;

namespace {

// Frames as "L off on A4=22 A0=69" joined by " | " ("-" for a frame without
// anything), then "end" or "error@pos: message".
std::string replayText(const Bytes& code, int channel = 0) {
    // Frames come in replay order; within a frame the loop marks come first, then off, on and the
    // register writes as hex pairs in the order they were replayed.
    const auto result = kyrplayer::replayChannel(code, channel);
    std::string text;
    for (const auto& frame : result.frames) {
        std::string f;
        for (int i = 0; i < frame.loopMarks; ++i) f += f.empty() ? "L" : " L";
        if (frame.keyOff) f += f.empty() ? "off" : " off";
        if (frame.keyOn) f += " on";
        for (const auto& w : frame.registers) f += (f.empty() ? "" : " ") + kyr::hexByte(w.reg) + "=" + kyr::hexByte(w.value);
        text += (text.empty() ? "" : " | ") + (f.empty() ? "-" : f);
    }
    // An error ends the text at once, so trailing loop marks only show for code that reached its
    // end mark.
    if (result.error) return text + (text.empty() ? "" : " | ") + "error@" + std::to_string(result.error->position) +
                              ": " + result.error->message;
    // Loop marks after the last frame print as items of their own, each "L", before "end".
    for (int i = 0; i < result.trailingLoopMarks; ++i) text += " | L";
    return text + (text.empty() ? "" : " | ") + "end";
}

TEST(ChannelReplay, FollowsTheOpRules) {
    struct Case {
        const char* what;
        Bytes code;
        int channel;
        const char* frames;
    };
    // In the slide case the low byte goes FA, then 05 (+11 with the carry dropped while A4 stays
    // 22), then F5 (-16). In the wait case 32 + 2 gives 34 empty frames.
    const Case cases[] = {
        {"pass-1 code: leading frame, loop mark, frequency and envelope, key, wait",
         bytes({0x00, 0x7E, 0x03, 0x22, 0x69, 0x80, 0x1F, 0x80, 0xFE, 0x7F}), 0,
         "- | L A4=22 A0=69 80=1F | off on | - | - | end"},
        {"key-off alone, then register pairs only", bytes({0x40, 0x04, 0x30, 0x01, 0x44, 0x7F, 0x7F}), 0,
         "off | 30=01 44=7F | end"},
        {"channel 5 uses the third frequency pair", bytes({0x83, 0x1A, 0x05, 0x4E, 0x10, 0x7F}), 5,
         "off on A6=1A A2=05 4E=10 | end"},
        {"slide: low byte plus step without carry", bytes({0x01, 0x22, 0xFA, 0xDB, 0xC0, 0x7F}), 0,
         "A4=22 A0=FA | A4=22 A0=05 | A4=22 A0=F5 | end"},
        {"slide after a frame op with registers", bytes({0x03, 0x12, 0x40, 0x54, 0x01, 0xD1, 0x7F}), 0,
         "A4=12 A0=40 54=01 | A4=12 A0=41 | end"},
        {"waits of 32 and 2 frames", bytes({0xE0, 0xFE, 0x7F}), 0,
         "- | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | - | "
         "- | - | - | - | - | - | - | end"},
        {"loop marks fall on the next frame", bytes({0x00, 0x7E, 0x00, 0x7E, 0xFE, 0x7F}), 0, "- | L | L | - | end"},
        {"loop mark right before the end mark", bytes({0x00, 0x7E, 0x7F}), 0, "- | L | end"},
        {"short reference, d = 0xFB reaches 3 back", bytes({0x01, 0x22, 0x69, 0xFF, 0xFB, 0x7F}), 0,
         "A4=22 A0=69 | A4=22 A0=69 | end"},
        {"long reference to an op 5 back", bytes({0x03, 0x22, 0x69, 0x80, 0x1F, 0xBF, 0xFF, 0xF8, 0x7F}), 0,
         "A4=22 A0=69 80=1F | A4=22 A0=69 80=1F | end"},
        {"reference to a wait replays all its frames", bytes({0x00, 0xFE, 0xFF, 0xFD, 0x7F}), 0, "- | - | - | - | - | end"},
        // The slide inside the run slides from the last pair replayed (22 10), not from the one before it in the code.
        {"repeat block: slides take the last frequency in replay order",
         bytes({0x00, 0x7E, 0x01, 0x22, 0x69, 0xD1, 0x01, 0x22, 0x10, 0xD0, 0x01, 0xFF, 0xF8, 0x7F}), 0,
         "- | L A4=22 A0=69 | A4=22 A0=6A | A4=22 A0=10 | A4=22 A0=11 | end"},
        // The run holds a short reference; it resolves from its own position 5 to position 0.
        {"repeat block replays a reference from the reference's own position",
         bytes({0x03, 0x22, 0x69, 0x80, 0x1F, 0xFF, 0xF9, 0x40, 0xD0, 0x02, 0xFF, 0xF9, 0x7F}), 0,
         "A4=22 A0=69 80=1F | A4=22 A0=69 80=1F | off | A4=22 A0=69 80=1F | off | end"},
        {"a reference replays its target's frame, not the loop mark before it",
         bytes({0x00, 0x7E, 0x01, 0x22, 0x69, 0xFF, 0xFB, 0x7F}), 0, "- | L A4=22 A0=69 | A4=22 A0=69 | end"},
    };
    for (const Case& c : cases) EXPECT_EQ(replayText(c.code, c.channel), c.frames) << c.what;
}

TEST(ChannelReplay, ReachOfShortAndLongReferences) {
    // d = 0 reaches 254 back; a long reference or repeat block with M = 0 reaches 65533 / 65532 back.
    Bytes code = bytes({0x01, 0x22, 0x69});
    // 3 + 251 = 254 bytes, so the short reference at 254 with d = 0 lands on the frame op at 0;
    // the frames are that op, 251 empty ones and the reference, 253 in all.
    code.insert(code.end(), 251, 0x00);
    code.insert(code.end(), {0xFF, 0x00, 0x7F});
    auto result = kyrplayer::replayChannel(code, 0);
    ASSERT_FALSE(result.error) << result.error->message;
    ASSERT_EQ(result.frames.size(), 253u);
    EXPECT_EQ(result.frames.back().registers.size(), 2u);
    // position is the code position of the op a frame came from, so it shows where the reference
    // landed.
    EXPECT_EQ(result.frames.back().position, 0u);

    Bytes far = bytes({0x01, 0x22, 0x69});
    // The frame op fills bytes 0..2 and empty frame ops fill 3..65532; the long reference sits at
    // 65533 and the repeat block at 65536.
    far.resize(65533, 0x00);
    far.insert(far.end(), {0xBF, 0x00, 0x00, 0xD0, 0x01, 0x00, 0x00, 0x7F});
    // The repeat block at 65536 reaches back to 4: an empty frame op.
    result = kyrplayer::replayChannel(far, 0);
    ASSERT_FALSE(result.error) << result.error->message;
    // 1 + 65530 frames from the filled code, plus one each from the reference and the repeat:
    // 65533.
    ASSERT_EQ(result.frames.size(), 65533u - 2 + 2);
    EXPECT_EQ(result.frames[result.frames.size() - 2].position, 0u);
    EXPECT_EQ(result.frames.back().position, 4u);
}

TEST(ChannelReplay, ChipWritesPutTheKeyAroundTheRegisters) {
    kyrplayer::ChannelFrame frame;
    frame.keyOff = frame.keyOn = true;
    frame.registers = {{0xA5, 0x22}, {0xA1, 0x69}};
    // Channel 4 with both key flags gives four writes: a key-off on 0x28, the two registers in
    // their order, then a key-on.
    const auto writes = kyrplayer::chipWrites(frame, 4);
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0].reg, 0x28);
    EXPECT_EQ(writes[0].value, 0x01);
    EXPECT_EQ(writes[1].reg, 0xA5);
    EXPECT_EQ(writes[3].reg, 0x28);
    EXPECT_EQ(writes[3].value, 0xF1);
    frame.keyOn = false;
    // Without keyOn the last write goes, leaving the key-off and the two registers.
    EXPECT_EQ(kyrplayer::chipWrites(frame, 0).size(), 3u);
}

TEST(ChannelReplay, ReportsMalformedCode) {
    struct Case {
        Bytes code;
        const char* error;
    };
    // Each expected string holds the frames replayed before the error, so it also shows where the
    // replay stopped.
    const Case cases[] = {
        {{}, "error@0: channel code without end mark"},
        {bytes({0x00, 0x7E}), "error@2: channel code without end mark"},
        {bytes({0x00, 0x03, 0x22}), "error@1: op cut off by the end of the file, before any end mark"},
        {bytes({0xFF, 0x00, 0x7F}), "error@0: short ref target -254 lies before the start of the code"},
        {bytes({0x00, 0xBF, 0x00, 0x00, 0x7F}), "- | error@1: long ref target -65532 lies before the start of the code"},
        {bytes({0x00, 0xFF, 0xFF, 0x7F}), "- | error@1: short ref target 2 does not lie before the op"},
        {bytes({0x00, 0xFF, 0xFE, 0x7F}), "- | error@1: short ref target 1 does not lie before the op"},
        {bytes({0x03, 0x22, 0x69, 0x80, 0x1F, 0xFF, 0xFA, 0x7F}),
         "A4=22 A0=69 80=1F | error@5: short ref target 1 lies inside an op"},
        {bytes({0x03, 0x22, 0x69, 0x80, 0x1F, 0xFF, 0xF9, 0xFF, 0xFC, 0x7F}),
         "A4=22 A0=69 80=1F | A4=22 A0=69 80=1F | error@7: nesting deeper than the format allows: short ref to a "
         "short ref at 5"},
        {bytes({0x00, 0xD0, 0x01, 0xFF, 0xFB, 0xBF, 0xFF, 0xF9, 0x7F}),
         "- | - | error@5: nesting deeper than the format allows: long ref to a repeat at 1"},
        {bytes({0x00, 0xD0, 0x01, 0xFF, 0xFB, 0xD0, 0x02, 0xFF, 0xF7, 0x7F}),
         "- | - | - | error@1: nesting deeper than the format allows: repeat block inside a repeated run"},
        {bytes({0x00, 0xD0, 0x00, 0xFF, 0xFB, 0x7F}), "- | error@1: repeat block of 0 ops"},
        {bytes({0x00, 0xDB, 0x7F}), "- | error@1: slide byte before any frequency"},
        {bytes({0x02, 0x31, 0x05, 0x7F}), "error@0: register $31 is not a register of this channel"},
        {bytes({0x02, 0x28, 0xF0, 0x7F}), "error@0: register $28 is not a register of this channel"},
        {bytes({0x02, 0xA0, 0x05, 0x7F}), "error@0: register $A0 is not a register of this channel"},
        {bytes({0x02, 0x04, 0x05, 0x7F}), "error@0: register $04 is not a register of this channel"},
        {bytes({0x02, 0xB4, 0x05, 0x7F}), "error@0: register $B4 is not a register of this channel"},
    };
    // These cases carry no names, so a failure prints the code as hex.
    for (const Case& c : cases) EXPECT_EQ(replayText(c.code), c.error) << kyrtest::hex(c.code);
}

TEST(ChannelReplay, RandomBytesNeverReadOutsideOrHang) {
    // Under the sanitizers this also shows that no byte outside the code is read.
    std::mt19937 random(1234);
    int ended = 0;
    for (int i = 0; i < 20000; ++i) {
        // Codes of 0 to 47 random bytes; half get 0x7F as the last byte so that some replays can
        // reach an end mark.
        Bytes code(random() % 48);
        for (auto& b : code) b = static_cast<std::uint8_t>(random());
        if (random() % 2 == 0 && !code.empty()) code.back() = 0x7F;
        const auto result = kyrplayer::replayChannel(code, static_cast<int>(random() % 6));
        // At most 32 × 255 frames per code byte, and an empty code gives no frames.
        ASSERT_LE(result.frames.size(), code.size() * 32 * 255);
        if (!result.error) ++ended;
    }
    // More than 100 ended replays show the random codes do not all fail at once.
    EXPECT_GT(ended, 100);
}

}  // namespace
