// Key-ons at the loop of channels the song's end leaves sounding: found on
// small streams, one case per way the loop meets a held note.
#include <gtest/gtest.h>

#include "kyr/stream_format.hpp"
#include "kyrbuild/loop_keys.hpp"
#include "test_support.hpp"

namespace {

using kyr::FRAME_END;
using kyr::LOOP_POINT;
constexpr int KEY = 0x28;
constexpr int ON = 0xF0;   // channel 0, all four operators
constexpr int OFF = 0x00;

struct Case {
    const char* what;
    kyr::Bytes stream;
    std::int64_t count;  // key-ons at the loop on channel 0
    std::int64_t frame;  // the first one's stream frame, -1 for none
};

TEST(LoopRekeys, KeyOnsAtTheLoopOfNotesTheEndLeavesSounding) {
    const Case cases[] = {
        {"a note held to the end, keyed on again at the loop point",
         kyrtest::bytes({FRAME_END, KEY, OFF, FRAME_END, LOOP_POINT, KEY, ON, FRAME_END, FRAME_END, KEY, OFF, FRAME_END,
                         KEY, ON, FRAME_END}),
         1, 2},
        {"no loop point: the loop is the song's start",
         kyrtest::bytes({FRAME_END, KEY, ON, FRAME_END, KEY, OFF, FRAME_END, KEY, ON, FRAME_END}), 1, 1},
        {"the end leaves the channel silent",
         kyrtest::bytes({LOOP_POINT, KEY, ON, FRAME_END, KEY, OFF, FRAME_END}), 0, -1},
        {"the loop's first key event is a key-off",
         kyrtest::bytes({LOOP_POINT, KEY, OFF, FRAME_END, KEY, ON, FRAME_END}), 0, -1},
        {"a key-off and a key-on in the loop frame: a new note in both passes",
         kyrtest::bytes({FRAME_END, LOOP_POINT, KEY, OFF, KEY, ON, FRAME_END, FRAME_END}), 0, -1},
        {"a re-key of a sounding note in the first pass already",
         kyrtest::bytes({KEY, ON, FRAME_END, LOOP_POINT, KEY, ON, FRAME_END}), 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool rekey : {true, false}) {
            const kyrpak::ChannelTally tally = kyrbuild::loopRekeys(c.stream, {.rekeySounding = rekey});
            EXPECT_EQ(tally.total(), c.count);
            EXPECT_EQ(tally.counts[0], c.count);
            EXPECT_EQ(tally.firstFrames[0], c.frame);
        }
    }
}

}  // namespace
