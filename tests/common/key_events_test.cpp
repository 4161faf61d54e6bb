// A channel's key events through the key rules: partial operator masks,
// key-ons of a sounding channel and frames that key a channel on and off,
// frame by frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kyr/command_words.hpp"
#include "kyr/key_events.hpp"

namespace {

// One frame's key writes (the channel is 0 throughout), and what the frame
// gives: "on", "off" or "-".
struct Frame {
    std::vector<std::uint8_t> writes;
    const char* events;
};

struct Case {
    const char* what;
    kyr::KeyRules rules;
    std::vector<Frame> frames;
    int partialWrites;
};

std::string eventsText(const kyr::ChannelKeys::FrameEvents& events) {
    return events.keyOn ? "on" : events.keyOff ? "off" : "-";
}

TEST(ChannelKeys, FramesThroughTheRules) {
    const kyr::KeyRules standard{};
    const kyr::KeyRules partialOn{kyr::PartialKeys::keyedOn, true};
    const kyr::KeyRules noRekey{kyr::PartialKeys::dropped, false};
    const kyr::KeyRules both{kyr::PartialKeys::keyedOn, false};
    const kyr::KeyRules startingNotes{kyr::PartialKeys::keyedOnFromSilence, true};
    const Case cases[] = {
        {"full masks", standard, {{{0xF0}, "on"}, {{}, "-"}, {{0x00}, "off"}}, 0},
        {"a partial mask is dropped", standard, {{{0x10}, "-"}, {{0xE0}, "-"}, {{0xF0}, "on"}}, 2},
        {"a partial mask keys on", partialOn, {{{0x10}, "on"}, {{0x00}, "off"}, {{0x30}, "on"}}, 2},
        {"off then on in one frame restarts", standard, {{{0xF0}, "on"}, {{0x00, 0xF0}, "on"}}, 0},
        // The chip ends the frame silent: a key-on there would hold a note.
        {"on then off in one frame is a key-off", standard, {{{0xF0, 0x00}, "off"}, {{0xF0, 0x00, 0xF0, 0x00}, "off"}}, 0},
        {"on, off, on in one frame is a key-on", standard, {{{0xF0, 0x00, 0xF0}, "on"}}, 0},
        {"a partial key-on then off is a key-off", partialOn, {{{0x30, 0x00}, "off"}}, 1},
        {"a partial mask from silence starts a note", startingNotes, {{{0x10}, "on"}, {{0x00}, "off"}, {{0x00, 0x30}, "on"}}, 2},
        {"a partial mask on a sounding note is dropped", startingNotes,
         {{{0xF0}, "on"}, {{0xE0}, "-"}, {{0x10}, "-"}, {{0x00}, "off"}}, 2},
        {"after a partial start the next partial mask is dropped", startingNotes, {{{0x10}, "on"}, {{0x30}, "-"}}, 2},
        {"a partial start within a frame, then more operators", startingNotes, {{{0x10, 0x30}, "on"}}, 2},
        {"a note from silence keyed off in its frame", startingNotes, {{{0x10, 0x00}, "off"}}, 1},
        {"a sounding channel is keyed on again", standard, {{{0xF0}, "on"}, {{0xF0}, "on"}}, 0},
        {"without rekey the second key-on goes", noRekey, {{{0xF0}, "on"}, {{0xF0}, "-"}, {{0xF0}, "-"}}, 0},
        {"without rekey a key-off re-arms it", noRekey, {{{0xF0}, "on"}, {{0x00}, "off"}, {{0xF0}, "on"}}, 0},
        {"without rekey off-then-on in a frame stays", noRekey, {{{0xF0}, "on"}, {{0x00, 0xF0}, "on"}}, 0},
        {"a dropped partial mask leaves the channel silent", noRekey, {{{0x10}, "-"}, {{0xF0}, "on"}}, 1},
        {"a partial mask keyed on changes operators: no rekey to leave out", both,
         {{{0xF0}, "on"}, {{0x30}, "on"}, {{0x00}, "off"}}, 1},
        {"operators keyed off by a dropped mask are keyed on again", noRekey,
         {{{0xF0}, "on"}, {{0x30}, "-"}, {{0xF0}, "on"}, {{0xF0}, "-"}}, 1},
        {"a partial mask before a key-on in one frame", noRekey, {{{0xF0}, "on"}, {{0x10, 0xF0}, "on"}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kyr::ChannelKeys keys(c.rules);
        int partial = 0;
        for (std::size_t f = 0; f < c.frames.size(); ++f) {
            for (const std::uint8_t value : c.frames[f].writes) partial += keys.write(value) != kyr::KeyWrite::full;
            EXPECT_EQ(eventsText(keys.endFrame()), c.frames[f].events) << "frame " << f;
        }
        EXPECT_EQ(partial, c.partialWrites);
    }
}

// Whether a key-on found the channel sounding is told under every rule, so
// that it can be counted where it is written too.
TEST(ChannelKeys, TellsAKeyOnOfASoundingChannel) {
    for (const bool rekey : {true, false}) {
        kyr::ChannelKeys keys({kyr::PartialKeys::dropped, rekey});
        keys.write(0xF0);
        EXPECT_FALSE(keys.endFrame().soundingRekey);
        keys.write(0xF0);
        const auto again = keys.endFrame();
        EXPECT_TRUE(again.soundingRekey);
        EXPECT_EQ(again.keyOn, rekey);
        keys.write(0x00);
        keys.write(0xF0);
        EXPECT_FALSE(keys.endFrame().soundingRekey);
    }
}

// What a key write is depends on the operators keyed on before it, not on
// the frame or the rule; a key-on undone in its frame is told.
TEST(ChannelKeys, KindsOfWriteAndCancelledKeyOns) {
    kyr::ChannelKeys keys({kyr::PartialKeys::dropped, true});
    EXPECT_EQ(keys.write(0x10), kyr::KeyWrite::partialStartsNote);
    EXPECT_EQ(keys.write(0x30), kyr::KeyWrite::partialOnSounding);
    EXPECT_EQ(keys.write(0x00), kyr::KeyWrite::full);
    EXPECT_FALSE(keys.endFrame().cancelledKeyOn);  // nothing was keyed on
    EXPECT_EQ(keys.write(0xF0), kyr::KeyWrite::full);
    EXPECT_EQ(keys.write(0x00), kyr::KeyWrite::full);
    const auto held = keys.endFrame();
    EXPECT_TRUE(held.cancelledKeyOn);
    EXPECT_TRUE(held.keyOff);
    EXPECT_FALSE(held.soundingRekey);
    EXPECT_EQ(keys.operatorsOn(), 0);
    EXPECT_EQ(keys.write(0x20), kyr::KeyWrite::partialStartsNote);
    EXPECT_EQ(keys.operatorsOn(), 0x2);
}

// A note counts as started by partial masks only where no full key-on
// starts it in the same frame and it still sounds at the frame's end.
TEST(ChannelKeys, NotesThatOnlyPartialMasksStart) {
    struct Case {
        std::vector<std::uint8_t> before;  // a frame ahead of the one checked
        std::vector<std::uint8_t> writes;
        bool started;
    };
    const Case cases[] = {
        {{}, {0x10}, true},
        {{}, {0x10, 0x30, 0x70}, true},
        {{}, {0x10, 0x30, 0xF0}, false},  // masks rising to a full key-on in one frame
        {{}, {0x10, 0x00}, false},
        {{0xF0}, {0x10}, false},  // on a sounding note
        {{0xF0}, {0x00, 0x10}, true},
    };
    for (const Case& c : cases) {
        for (const auto rule : {kyr::PartialKeys::dropped, kyr::PartialKeys::keyedOnFromSilence}) {
            kyr::ChannelKeys keys({rule, true});
            for (const std::uint8_t value : c.before) keys.write(value);
            keys.endFrame();
            for (const std::uint8_t value : c.writes) keys.write(value);
            EXPECT_EQ(keys.endFrame().partialNoteStart, c.started) << c.writes.size() << " writes, rule " << int(rule);
        }
    }
}

TEST(ChannelKeys, PartialKeysWords) {
    EXPECT_EQ(kyr::parsePartialKeys("on"), kyr::PartialKeys::keyedOn);
    EXPECT_EQ(kyr::parsePartialKeys("off"), kyr::PartialKeys::dropped);
    EXPECT_EQ(kyr::parsePartialKeys("auto"), kyr::PartialKeys::keyedOnFromSilence);
    for (const auto rule : {kyr::PartialKeys::dropped, kyr::PartialKeys::keyedOn, kyr::PartialKeys::keyedOnFromSilence}) {
        EXPECT_EQ(kyr::parsePartialKeys(kyr::partialKeysWord(rule)), rule);
    }
    EXPECT_FALSE(kyr::parsePartialKeys("ON").has_value());
    EXPECT_FALSE(kyr::parsePartialKeys("").has_value());
}

// The key options of hand-read command lines: how many words each takes,
// what it sets, and why a value is refused.
TEST(ChannelKeys, KeyOptionWords) {
    struct Case {
        std::vector<std::string> words;
        std::size_t taken;
        kyr::PartialKeys partialKeys;
        bool rekey;
        const char* error;
    };
    const Case cases[] = {
        {{"--no-rekey", "a.kyr"}, 1, kyr::PartialKeys::dropped, false, ""},
        {{"--partial-keys", "on", "a.kyr"}, 2, kyr::PartialKeys::keyedOn, true, ""},
        {{"--partial-keys=on"}, 1, kyr::PartialKeys::keyedOn, true, ""},
        {{"--partial-keys=off"}, 1, kyr::PartialKeys::dropped, true, ""},
        {{"--partial-keys", "auto"}, 2, kyr::PartialKeys::keyedOnFromSilence, true, ""},
        {{"--partial-keysy"}, 0, kyr::PartialKeys::dropped, true, ""},
        {{"a.kyr"}, 0, kyr::PartialKeys::dropped, true, ""},
        {{"--partial-keys"}, 1, kyr::PartialKeys::dropped, true, "--partial-keys needs off, on or auto"},
        {{"--partial-keys=", "a.kyr"}, 1, kyr::PartialKeys::dropped, true, "--partial-keys takes off, on or auto, not ''"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.front());
        kyr::KeyRules rules;
        std::string error;
        EXPECT_EQ(kyr::readKeyOption(c.words, 0, rules, error), c.taken);
        EXPECT_EQ(rules.partialKeys, c.partialKeys);
        EXPECT_EQ(rules.rekeySounding, c.rekey);
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
