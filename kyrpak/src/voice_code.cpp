#include "kyrpak/voice_code.hpp"

#include <algorithm>
#include <limits>

#include "kyr/channel_code.hpp"
#include "kyrpak/best_parse.hpp"
#include "kyrpak/console.hpp"
#include "kyrpak/passes.hpp"
#include "kyrpak/statistics.hpp"

namespace kyrpak {

Bytes compileVoiceEvents(const kyr::SsgTrack& track, int voice) {
    constexpr std::int64_t NONE = std::numeric_limits<std::int64_t>::max();
    const auto& changes = track.changes[static_cast<std::size_t>(voice)];
    // Module frame k + 1 plays stream frame k; a loop mark stands before
    // module frame 1 and before the module frame of every later loop point.
    std::vector<std::int64_t> loops{1};
    for (const std::int64_t frame : track.loopFrames) {
        if (frame > 0) loops.push_back(frame + 1);
    }
    Bytes out;
    std::int64_t pending = 0;  // empty frames not yet written
    std::int64_t at = 0;       // the next module frame
    auto flushWaits = [&] {
        while (pending > 0) {
            if (pending > kyr::MAX_WAIT_FRAMES) {
                out.push_back(kyr::OP_WAIT_MAX);
                pending -= kyr::MAX_WAIT_FRAMES;
            } else {
                // A wait of one frame would be the short reference.
                out.push_back(pending == 1 ? kyr::OP_EMPTY_FRAME : kyr::waitOp(static_cast<int>(pending)));
                pending = 0;
            }
        }
    };
    std::size_t nextLoop = 0;
    std::size_t nextChange = 0;
    for (;;) {
        const std::int64_t loop = nextLoop < loops.size() ? loops[nextLoop] : NONE;
        const std::int64_t change = nextChange < changes.size() ? changes[nextChange].frame + 1 : NONE;
        const std::int64_t frame = std::min(loop, change);
        if (frame == NONE) break;
        pending += frame - at;
        at = frame;
        flushWaits();
        if (loop == frame) {
            out.push_back(kyr::OP_LOOP_MARK);
            ++nextLoop;
        }
        if (change == frame) {
            const std::uint16_t word = changes[nextChange++].word;
            out.push_back(kyr::OP_FREQUENCY_ONLY);
            out.push_back(static_cast<std::uint8_t>(word >> 8));
            out.push_back(static_cast<std::uint8_t>(word & 0xFF));
            ++at;
        }
    }
    pending += track.frameCount + 1 - at;
    flushWaits();
    out.push_back(kyr::OP_END_MARK);
    return out;
}

std::array<Bytes, kyr::VOICE_SLOTS> compileVoices(std::span<const std::uint8_t> items, bool best) {
    const kyr::SsgTrack track = kyr::readSsgTrack(items);
    std::array<Bytes, kyr::VOICE_SLOTS> codes;
    for (int voice = 0; voice < kyr::STREAM_VOICE_COUNT; ++voice) {
        if (!track.plays(voice)) continue;
        // The voices' counts and reports stay out of kyrpak's console and statistics.
        Statistics stats;
        StringConsole console;
        const Bytes slid = slidePass(compileVoiceEvents(track, voice), stats, console);
        codes[static_cast<std::size_t>(voice)] =
            best ? bestChannelCode(slid, stats, console).code
                 : backReferencePass(repeatBlockPass(slid, stats, console), stats, console);
    }
    return codes;
}

}  // namespace kyrpak
