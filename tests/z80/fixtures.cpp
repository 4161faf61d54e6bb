#include "fixtures.hpp"

#include <functional>

namespace targettest {

namespace {

using CodeOf = std::function<Bytes(int channel)>;

Bytes moduleFrom(const CodeOf& codeOf) {
    std::array<Bytes, 6> codes;
    for (int c = 0; c < 6; ++c) codes[static_cast<std::size_t>(c)] = codeOf(c);
    return moduleOf(codes);
}

Bytes everyOpCode(int channel) {
    CodeBuilder b(channel);
    const int ch = b.chan();
    b.empty().loopMark();
    const std::size_t keyOn = b.position();
    b.frame(true, true, std::pair{0x22, 0xFA - channel}, {{0x40 + ch, 0x10 + channel}, {0xB0 + ch, 0x32}});
    const std::size_t slides = b.position();
    b.slide(+11).slide(-16).wait(3).frame(true, false);
    b.shortReference(keyOn);
    b.repeatBlock(3, slides);
    b.longReference(keyOn);
    b.frame(false, false, std::nullopt, {{0x50 + ch, 0x1F}, {0x60 + ch, channel}});
    b.wait(32).frame(true, false);
    return b.endMark().code();
}

// The last loop mark is met inside a repeat block's run: the loop goes on
// inside that run, with the frequency the channel had there.
Bytes loopInsideRunCode(int channel) {
    CodeBuilder b(channel);
    b.frame(false, false, std::pair{0x21, 0x10 + channel}).loopMark().slide(+2).frame(true, true).wait(2);
    b.repeatBlock(4, 0);
    b.frame(false, false, std::pair{0x22, 0x00});
    return b.endMark().code();
}

// The last loop mark is the target of a reference.
Bytes loopThroughReferenceCode(int channel) {
    CodeBuilder b(channel);
    const int ch = b.chan();
    b.frame(false, false, std::pair{0x1A, 0x40});
    const std::size_t mark = b.position();
    b.loopMark().frame(true, true, std::nullopt, {{0x30 + ch, 0x71}}).slide(-3);
    b.shortReference(mark);
    b.slide(+5).frame(true, false);
    return b.endMark().code();
}

// Each channel of its own length, with its loop at its own frame; the
// shorter ones wait for the longest before all go round.
Bytes unevenCode(int channel) {
    CodeBuilder b(channel);
    b.empty();
    for (int i = 0; i < channel; ++i) b.empty();
    b.loopMark().frame(true, true, std::pair{0x10 + channel, 0x80});
    if (channel > 1) b.wait(channel);
    b.slide(+1);
    return b.endMark().code();
}

// Long frame ops on all six channels at once: full queues on both chips.
Bytes fullFramesCode(int channel) {
    CodeBuilder b(channel);
    const int ch = b.chan();
    std::vector<std::pair<int, int>> pairs;
    for (int r = 0x30 + ch; r <= 0xB4 + ch && pairs.size() < 31; r += 4) {
        if (r != 0xA0 + ch && r != 0xA4 + ch) pairs.emplace_back(r, r ^ channel);
    }
    const std::vector<std::pair<int, int>> fewer(pairs.begin(), pairs.end() - 1);
    b.empty().loopMark();
    b.frame(false, false, std::pair{0x3F, 0xFF}, pairs);  // 0x3F: the longest op
    b.frame(true, true, std::pair{0x01, 0x02}, fewer);     // 0xBD: the most writes
    return b.endMark().code();
}

// The most work a tick can hold: every channel takes all but one of the ops
// without a frame that a tick allows, then the longest frame; the next tick
// ends all channels and goes round into that frame again.
Bytes heaviestTickCode(int channel) {
    CodeBuilder b(channel);
    const int ch = b.chan();
    std::vector<std::pair<int, int>> pairs;
    for (int r = 0x30 + ch; pairs.size() < 30; r += 4) {
        if (r != 0xA0 + ch && r != 0xA4 + ch) pairs.emplace_back(r, r);
    }
    b.empty();
    for (int i = 0; i < HEAVIEST_TICK_STEPS; ++i) b.loopMark();
    b.frame(true, true, std::pair{0x22, 0x44}, pairs);
    return b.endMark().code();
}

}  // namespace

Bytes heaviestTickModule() { return moduleFrom(heaviestTickCode); }

Bytes everyOpModule() { return moduleFrom(everyOpCode); }

std::vector<ModuleFixture> playableFixtures() {
    return {
        {"every op", everyOpModule()},
        {"loop inside a repeat block", moduleFrom(loopInsideRunCode)},
        {"loop through a reference", moduleFrom(loopThroughReferenceCode)},
        {"channels of uneven length", moduleFrom(unevenCode)},
        {"full frames on every channel", moduleFrom(fullFramesCode)},
    };
}

}  // namespace targettest
