/*
 * Builds the inputs of the kyrdump tests and reads compiled modules back. generateStream draws
 * every byte from one seeded std::mt19937, so a seed and a StreamShape always give the same
 * stream. It first builds three phrases of random frames, then lays out parts that either copy a
 * phrase or add fresh frames, and emitFrame turns each frame's writes into stream bytes with chip
 * selects. The per-channel ChannelTune state lasts across all frames, so slides step from the
 * frequency written last. compileModule runs the kyrpak compiler in-process, and countOps and
 * channelMusic decode a module's channel codes through the player's reader and replay.
 */
#include "kyrdump_fixtures.hpp"

#include <algorithm>
#include <random>
#include <stdexcept>

#include "kyr/channel_code.hpp"
#include "kyr/module_format.hpp"
#include "kyr/stream_format.hpp"
#include "kyrpak/module_compiler.hpp"
#include "kyrplayer/module_file.hpp"
#include "kyrplayer/replay.hpp"

namespace kyrdumptest {

// Throws instead of returning an empty module, so a stream the compiler rejects stops the test at
// once; keyRules is always left empty.
Bytes compileModule(const Bytes& stream, bool best) {
    auto compiled = kyrpak::compileModule(stream, {.best = best, .keyRules = {}});
    if (!compiled.ok()) throw std::runtime_error("the stream gives no module");
    return std::move(compiled.module);
}

namespace {

// Seeded wrapper over std::mt19937: below(n) takes the engine output modulo n, giving 0..n-1, so n
// must be positive; percent(p) is true for p of the 100 values of below(100).
class Random {
public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}
    int below(int n) { return static_cast<int>(engine_() % static_cast<std::uint32_t>(n)); }
    bool percent(int p) { return below(100) < p; }

private:
    std::mt19937 engine_;
};

struct Write {
    int chip;
    int reg;
    int value;
};

// Last high and low frequency bytes a channel wrote. Slides and low-byte jumps start from them, so
// the state must outlive a frame; the defaults give a slide that comes before any note a value to
// step from.
struct ChannelTune {
    int high = 0x22;
    int low = 0x69;
};

// One frame's writes of one FM channel.
void channelTraffic(Random& r, int channelIndex, ChannelTune& tune, std::vector<Write>& out) {
    // Channels 0..2 belong to chip 0 and 3..5 to chip 1, so channel 4 is chip 1, chan 1.
    const int chip = channelIndex / 3;
    const int chan = channelIndex % 3;
    // One roll picks at most one kind of traffic: 0-17 a note, 18-39 a slide, 40-47 a low-byte
    // jump, 48-55 envelope writes, 56-61 a key-off, 62-65 an instrument, and 66-99, a third of the
    // rolls, nothing.
    const int roll = r.below(100);
    if (roll < 18) {  // a new note
        out.push_back({chip, kyr::KEY_REGISTER, chan});
        // A value 1..5 shifted into bits 3-5 over three random low bits: draws 2 and 5 give (3 <<
        // 3) | 5 = 0x1D. The high byte goes out before the low byte, between the key-off and the
        // key-on.
        tune.high = (1 + r.below(5)) << 3 | r.below(8);
        tune.low = r.below(256);
        out.push_back({chip, 0xA4 + chan, tune.high});
        out.push_back({chip, 0xA0 + chan, tune.low});
        // Braced lists evaluate left to right, so the register draw always comes before the value
        // draw and a seed fixes the whole sequence of draws.
        if (r.percent(50)) out.push_back({chip, 0x40 + 4 * r.below(4) + chan, r.below(0x80)});
        out.push_back({chip, kyr::KEY_REGISTER, 0xF0 | chan});
    } else if (roll < 40) {  // vibrato or a slide: small steps of the low byte
        // Steps lie in -15..15 with 0 turned into 1, so each slide moves the frequency; the & 0xFF
        // drops the carry, so 0xFA + 11 gives 0x05 while the high byte stays as it was.
        int step = r.below(31) - 15;
        if (step == 0) step = 1;
        tune.low = (tune.low + step) & 0xFF;
        out.push_back({chip, 0xA4 + chan, tune.high});
        out.push_back({chip, 0xA0 + chan, tune.low});
    } else if (roll < 48) {  // a jump of the low byte only
        tune.low = r.below(256);
        out.push_back({chip, 0xA0 + chan, tune.low});
    } else if (roll < 56) {  // envelope changes, which go out one frame early
        // below(3) + 1 writes, one to three, each at 0x50 + 4k + chan for k in 0..15.
        for (int i = r.below(3); i >= 0; --i) out.push_back({chip, 0x50 + 4 * r.below(16) + chan, r.below(256)});
    } else if (roll < 62) {  // key-off alone
        out.push_back({chip, kyr::KEY_REGISTER, chan});
    } else if (roll < 66) {  // an instrument change
        // Strides of 8 to 24 from 0x30 + chan rewrite a random subset of this channel's registers
        // up to 0x9C + chan; the 0xB0 write then takes a value below 64.
        for (int reg = 0x30 + chan; reg <= 0x9C + chan; reg += 4 * (2 + r.below(5))) {
            out.push_back({chip, reg, r.below(256)});
        }
        out.push_back({chip, 0xB0 + chan, r.below(64)});
    }
}

using Frame = std::vector<Write>;

Frame musicFrame(Random& r, std::array<ChannelTune, 6>& tunes, bool oddities) {
    Frame frame;
    for (int c = 0; c < 6; ++c) channelTraffic(r, c, tunes[static_cast<std::size_t>(c)], frame);
    // SSG writes have fixed chips: tone registers 0, 2 and 4 and levels 8..10 go to chip 0, and
    // register 6 goes to chip 1.
    if (r.percent(30)) frame.push_back({0, 2 * r.below(3), r.below(256)});   // SSG tone
    if (r.percent(20)) frame.push_back({0, 8 + r.below(3), r.below(16)});    // SSG level
    if (r.percent(10)) frame.push_back({1, 6, r.below(32)});                 // SSG noise
    if (oddities) {
        // Oddities: key writes with mask 0x50..0x53 or 0xF3, registers 0x10..0x1F on either chip,
        // and a second copy of a write already in this frame.
        if (r.percent(5)) frame.push_back({r.below(2), kyr::KEY_REGISTER, 0x50 | r.below(4)});  // bad key mask
        if (r.percent(5)) frame.push_back({r.below(2), kyr::KEY_REGISTER, 0xF3});              // no channel
        if (r.percent(5)) frame.push_back({r.below(2), 0x10 + r.below(16), r.below(256)});
        if (r.percent(5) && !frame.empty()) frame.push_back(frame[static_cast<std::size_t>(r.below(static_cast<int>(frame.size())))]);
    }
    return frame;
}

void emitFrame(Random& r, const Frame& frame, bool oddities, Bytes& out) {
    // Chip 0's writes, then chip 1's behind one select, as the converter
    // writes them; with oddities the selects go back and forth.
    int selected = 0;
    // selected starts at 0 for every frame, so a frame's chip-0 writes never get a select byte and
    // one select goes before the first chip-1 write.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Write& w : frame) {
            if (w.chip != pass) continue;
            if (w.chip != selected) {
                out.push_back(w.chip == 1 ? kyr::CHIP1_SELECT : kyr::CHIP0_SELECT);
                selected = w.chip;
            }
            out.push_back(static_cast<std::uint8_t>(w.reg));
            out.push_back(static_cast<std::uint8_t>(w.value));
            // A stray byte from 0xB4 to 0xF9, one of 70 values, or an early stream end can follow
            // any write.
            if (oddities && r.percent(2)) out.push_back(static_cast<std::uint8_t>(0xB4 + r.below(0xF9 - 0xB4 + 1)));
            if (oddities && r.percent(2)) out.push_back(kyr::STREAM_END);
        }
    }
    // A chip-0 write after chip 1 was selected needs a second select within the same frame.
    if (oddities && selected == 1 && r.percent(30)) {
        out.push_back(kyr::CHIP0_SELECT);
        out.push_back(0x08);
        out.push_back(static_cast<std::uint8_t>(r.below(16)));
    }
}

}  // namespace

// Draws come in a fixed order from one generator. The header's draw happens only with
// shape.header, so one seed gives different music with and without a header.
Bytes generateStream(std::uint32_t seed, const StreamShape& shape) {
    Random r(seed);
    Bytes out;
    if (shape.header) {
        // Three strings, each ending in a 0 byte, follow the magic; the second is empty half the
        // time.
        const std::string strings[] = {"Song " + std::to_string(seed), r.percent(50) ? "" : "Composer", "demo"};
        out.insert(out.end(), kyr::STREAM_MAGIC.begin(), kyr::STREAM_MAGIC.end());
        for (const std::string& s : strings) {
            out.insert(out.end(), s.begin(), s.end());
            out.push_back(0);
        }
    }

    // Phrases are built first and advance the tunes. Fresh frames later go on from where the
    // phrases left them, while a copied phrase replays its stored writes unchanged.
    std::array<ChannelTune, 6> tunes{};
    std::vector<std::vector<Frame>> phrases;
    for (int p = 0; p < 3; ++p) {
        std::vector<Frame> phrase;
        // Each of the three phrases has 16 to 31 frames, about a fifth of them empty.
        const int length = 16 + r.below(16);
        for (int f = 0; f < length; ++f) {
            phrase.push_back(r.percent(20) ? Frame{} : musicFrame(r, tunes, shape.oddities));
        }
        phrases.push_back(std::move(phrase));
    }

    std::vector<int> loopFrames;
    // Loop frames lie in 1..frames-1; the max keeps below's argument at least 1 when frames is 1
    // or less. A frame drawn twice still gets one LOOP_POINT, since isLoopFrame only tests
    // membership.
    for (int i = 0; i < shape.loopPoints; ++i) loopFrames.push_back(1 + r.below(std::max(1, shape.frames - 1)));

    int frame = 0;
    auto isLoopFrame = [&](int f) { return std::find(loopFrames.begin(), loopFrames.end(), f) != loopFrames.end(); };
    while (frame < shape.frames) {
        const int choice = r.below(10);
        std::vector<Frame> part;
        // Six times in ten the part is a whole stored phrase, otherwise one to eight new frames.
        if (choice < 6) {
            part = phrases[static_cast<std::size_t>(r.below(3))];  // a phrase again
        } else {
            for (int i = r.below(8); i >= 0; --i) part.push_back(musicFrame(r, tunes, shape.oddities));
        }
        // A part is cut short once frame reaches shape.frames.
        for (std::size_t i = 0; i < part.size() && frame < shape.frames; ++i) {
            // The loop point byte goes ahead of the frame's writes.
            if (isLoopFrame(frame)) out.push_back(kyr::LOOP_POINT);
            emitFrame(r, part[i], shape.oddities, out);
            // A pause now and then closes a part.
            if (i + 1 == part.size() && r.percent(15)) {
                // n is 0..255 one time in five, else 0..39. The counter moves by n + 3, so n = 5
                // takes it from 10 to 18; it can end past shape.frames, and a loop frame within
                // the skipped span gets no LOOP_POINT.
                const int n = r.percent(20) ? r.below(256) : r.below(40);
                out.push_back(kyr::EMPTY_FRAMES);
                out.push_back(static_cast<std::uint8_t>(n));
                frame += 1 + n + 2;
            } else {
                out.push_back(kyr::FRAME_END);
                ++frame;
            }
        }
    }
    // With oddities, half the streams end on a register byte with no value instead of STREAM_END.
    if (shape.oddities && r.percent(50)) {
        out.push_back(0xA0);  // cut off: the value never comes
    } else {
        out.push_back(kyr::STREAM_END);
    }
    return out;
}

// Expects a module that readModule accepts; m.ok() is not checked here.
OpCounts countOps(const Bytes& module) {
    OpCounts counts;
    const kyrplayer::ModuleFile m = kyrplayer::readModule(module);
    for (int c = 0; c < kyr::CHANNEL_COUNT; ++c) {
        const auto code = m.channelCode(c);
        // Advances by each op's length and stops at the end mark, which is not counted, or at an
        // op cut off by the end of the code, so the scan stays inside the code.
        for (std::size_t pos = 0; pos < code.size();) {
            const kyr::Op op = kyr::decodeOp(code, pos);
            switch (op.kind) {
                case kyr::OpKind::frame: ++counts.frameOps; break;
                case kyr::OpKind::slide: ++counts.slides; break;
                case kyr::OpKind::wait: ++counts.waits; break;
                case kyr::OpKind::loopMark: ++counts.loopMarks; break;
                case kyr::OpKind::shortReference: ++counts.shortRefs; break;
                case kyr::OpKind::longReference: ++counts.longRefs; break;
                case kyr::OpKind::repeatBlock: ++counts.repeats; break;
                case kyr::OpKind::endMark: break;
            }
            if (op.kind == kyr::OpKind::endMark || !op.complete) break;
            pos += static_cast<std::size_t>(op.length);
        }
    }
    return counts;
}

// A module that cannot be read yields its first error only, with no frames.
ChannelMusic channelMusic(const Bytes& module, int channel) {
    ChannelMusic music;
    const kyrplayer::ModuleFile m = kyrplayer::readModule(module);
    if (!m.ok()) {
        music.error = m.errors.front();
        return music;
    }
    kyrplayer::ChannelReplay replay(m.channelCode(channel), channel);
    kyrplayer::ChannelFrame frame;
    HeardFrame heard;
    // heard is reused across frames: registers keep their last value and stay -1 until written, so
    // after A4=22 in one frame and A0=69 in the next, the second shows both, while loop marks and
    // key flags are that frame's own.
    heard.registers.fill(-1);
    while (replay.next(frame)) {
        heard.loopMarks = frame.loopMarks;
        heard.keyOff = frame.keyOff;
        heard.keyOn = frame.keyOn;
        for (const auto& w : frame.registers) heard.registers[w.reg] = w.value;
        music.frames.push_back(heard);
    }
    // Frames replayed before an error are kept; the error's message fills the otherwise empty
    // error string.
    music.trailingLoopMarks = replay.trailingLoopMarks();
    if (replay.error()) music.error = replay.error()->message;
    return music;
}

}  // namespace kyrdumptest
