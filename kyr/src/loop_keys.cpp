#include "kyrbuild/loop_keys.hpp"

#include <array>
#include <optional>

#include "kyr/ym_registers.hpp"
#include "kyrplayer/stream.hpp"

namespace kyrbuild {

kyrpak::ChannelTally loopRekeys(std::span<const std::uint8_t> file, kyr::KeyRules rules) {
    const kyrplayer::KyrStream stream = kyrplayer::readStream(file);
    const std::int64_t loopFrame = stream.loopPoints.empty() ? 0 : stream.loopPoints.back();
    std::array<kyr::ChannelKeys, kyr::CHANNEL_COUNT> keys{kyr::ChannelKeys(rules), kyr::ChannelKeys(rules),
                                                          kyr::ChannelKeys(rules), kyr::ChannelKeys(rules),
                                                          kyr::ChannelKeys(rules), kyr::ChannelKeys(rules)};
    // A frame's key writes to each channel; the events of those with any.
    using FrameEvents = std::array<std::optional<kyr::ChannelKeys::FrameEvents>, kyr::CHANNEL_COUNT>;
    const auto play = [&](const kyrplayer::StreamFrame& frame) {
        std::array<bool, kyr::CHANNEL_COUNT> written{};
        for (const kyr::ChipWrite& w : stream.frameWrites(frame)) {
            if (w.reg != kyr::KEY_REGISTER || kyr::keyChannel(w.value) >= kyr::CHANNELS_PER_CHIP) continue;
            const auto c = static_cast<std::size_t>((w.chip & 1) * kyr::CHANNELS_PER_CHIP + kyr::keyChannel(w.value));
            keys[c].write(w.value);
            written[c] = true;
        }
        FrameEvents events;
        for (std::size_t c = 0; c < keys.size(); ++c) {
            const auto frameEvents = keys[c].endFrame();
            if (written[c]) events[c] = frameEvents;
        }
        return events;
    };
    // The song once: each channel's first key event from the loop frame on.
    std::array<std::optional<kyr::ChannelKeys::FrameEvents>, kyr::CHANNEL_COUNT> firstPass;
    std::array<std::int64_t, kyr::CHANNEL_COUNT> firstFrame{};
    for (const kyrplayer::StreamFrame& frame : stream.frames) {
        const FrameEvents events = play(frame);
        if (frame.number < loopFrame) continue;
        for (std::size_t c = 0; c < events.size(); ++c) {
            if (events[c] && !firstPass[c]) {
                firstPass[c] = events[c];
                firstFrame[c] = frame.number;
            }
        }
    }
    // The same frames again behind the song's end, as the loop plays them.
    kyrpak::ChannelTally tally;
    std::array<bool, kyr::CHANNEL_COUNT> seen{};
    for (const kyrplayer::StreamFrame& frame : stream.frames) {
        if (frame.number < loopFrame) continue;
        const FrameEvents events = play(frame);
        for (std::size_t c = 0; c < events.size(); ++c) {
            if (!events[c] || seen[c]) continue;
            seen[c] = true;
            // A key-on the module holds (not a sounding re-key of the first
            // pass) that finds the channel sounding when it comes round.
            if (events[c]->soundingRekey && firstPass[c] && firstPass[c]->keyOn && !firstPass[c]->soundingRekey) {
                tally.add(static_cast<int>(c), firstFrame[c]);
            }
        }
    }
    return tally;
}

}  // namespace kyrbuild
