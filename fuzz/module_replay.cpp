// A module file, and a KYR stream beside it, through the replay library and
// the kyrdump listings: module reading, channel replay, stream reading and the
// module-against-stream check.
//
// Input: two bytes (high first) giving the module's length L, then L bytes of
// module (fewer when the input ends first), then the stream.
//
// Check: a channel code that replays cleanly to its end mark also expands
// without error, and both walks count the same number of frames.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <streambuf>
#include <string>

#include "fuzz_check.hpp"
#include "kyr/channel_code.hpp"
#include "kyr/channel_walk.hpp"
#include "kyrdump/dump.hpp"
#include "kyrplayer/module_file.hpp"
#include "kyrplayer/replay.hpp"
#include "kyrplayer/stream.hpp"
#include "kyrplayer/verify.hpp"

namespace {

// Enough for any code a module can address; the walks stop beyond it.
constexpr std::int64_t MAX_FRAMES = std::int64_t{1} << 20;
constexpr std::size_t MAX_EXPANSION = std::size_t{1} << 22;

class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c == traits_type::eof() ? 0 : c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

std::int64_t framesOf(std::span<const std::uint8_t> ops) {
    std::int64_t frames = 0;
    for (std::size_t p = 0; p < ops.size();) {
        const kyr::Op op = kyr::decodeOp(ops, p);
        if (op.kind == kyr::OpKind::wait) {
            frames += op.waitFrames;
        } else if (op.kind != kyr::OpKind::loopMark && op.kind != kyr::OpKind::endMark) {
            ++frames;
        }
        p += static_cast<std::size_t>(op.length);
    }
    return frames;
}

void replayChannel(std::span<const std::uint8_t> code, int channel) {
    kyrplayer::ChannelReplay replay(code, channel);
    kyrplayer::ChannelFrame frame;
    std::int64_t frames = 0;
    while (frames < MAX_FRAMES && replay.next(frame)) {
        frame = {};
        ++frames;
    }
    if (!replay.ended() || replay.error() || frames >= MAX_FRAMES) return;
    const kyr::Expansion e = kyr::expandChannelCode(code, MAX_EXPANSION);
    if (e.error == kyr::ExpandError::outputTooLarge) return;
    KYR_FUZZ_CHECK(e.ok(), "channel " + std::to_string(channel) + " replays but does not expand: " +
                               std::string(kyr::expandErrorMessage(e.error)) + " at " + std::to_string(e.errorPos));
    KYR_FUZZ_CHECK(framesOf(e.ops) == frames, "channel " + std::to_string(channel) + ": replay gives " +
                                                  std::to_string(frames) + " frames, expansion " +
                                                  std::to_string(framesOf(e.ops)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::span<const std::uint8_t> input(data, size);
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(data[0] << 8 | data[1]), size - 2);
    const auto module = input.subspan(2, length);
    const auto stream = input.subspan(2 + length);

    const kyrplayer::ModuleFile m = kyrplayer::readModule(module);
    for (int channel = 0; channel < kyr::CHANNEL_COUNT; ++channel) replayChannel(m.channelCode(channel), channel);
    // An extended module's voices, with the writes a player makes for them.
    for (int voice = 0; voice < kyr::VOICE_SLOTS; ++voice) {
        if (!m.hasVoice(voice)) continue;
        kyrplayer::VoiceReplay replay(m.voiceCode(voice));
        kyrplayer::VoiceFrame frame;
        for (std::int64_t frames = 0; frames < MAX_FRAMES && replay.next(frame); ++frames) {
            for (const kyr::VoiceWrite& w : kyrplayer::voiceChipWrites(frame, voice)) {
                KYR_FUZZ_CHECK(w.chip == kyr::voiceRegisters(voice).chip && w.reg <= kyr::SSG_LAST_REGISTER,
                               "a voice writes outside its chip's SSG");
            }
        }
    }

    const kyrplayer::KyrStream s = kyrplayer::readStream(stream);
    KYR_FUZZ_CHECK(s.writes.size() <= stream.size() / 2, "more writes than the stream can hold");
    (void)kyrplayer::verifyModule(module, stream);

    NullBuffer sink;
    std::ostream out(&sink);
    kyrdump::listModule(module, "module", out);
    kyrdump::listStream(stream, "stream", out);
    (void)kyrdump::verifyListing(module, "module", stream, "stream", out);
    return 0;
}
