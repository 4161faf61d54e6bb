/*
 * Turns the compiler's counters into report text. formatStatistics writes the pass counters one
 * group per line. ChannelTally counts events per channel and keeps the frame of each channel's
 * first one. The phrase builders turn such counts into one clause each, returning an empty string
 * when nothing was counted so a caller can skip them.
 */
#include "kyrpak/statistics.hpp"

namespace kyrpak {

std::string formatStatistics(const Statistics& s) {
    using std::to_string;
    std::string text;
    text += "dups killed=" + to_string(s.dupsKilled) + "\n";
    text += "economy on pass 2=" + to_string(s.pass2Economy) + ", pass 3=" + to_string(s.pass3Economy) +
            ", pass 4=" + to_string(s.pass4Economy) + "\n";
    text += "keyoffs=" + to_string(s.keyOffs) + ", keyons=" + to_string(s.keyOns) + ", keydups killed=" + to_string(s.keyDupsKilled) + "\n";
    text += "tls=" + to_string(s.tlWrites) + "\n";
    text += "freqs=" + to_string(s.freqWrites) + ": slides=" + to_string(s.slides) +
            ", other lowfreqs=" + to_string(s.otherLowFreqs) + "\n";
    // tlWrites are counted inside regWrites, so the difference is the writes to all other
    // registers.
    text += "other registers=" + to_string(s.regWrites - s.tlWrites) + "\n";
    text += "maxregswritten=" + to_string(s.maxRegsWritten) + "\n";
    return text;
}

void ChannelTally::add(int channel, std::int64_t frame) {
    const auto c = static_cast<std::size_t>(channel);
    // The post-increment tests the count before it grows, so only a channel's first event sets its
    // frame. `channel` must be a valid index into counts.
    if (counts[c]++ == 0) firstFrames[c] = frame;
}

std::int64_t ChannelTally::total() const {
    std::int64_t sum = 0;
    for (const std::int64_t count : counts) sum += count;
    return sum;
}

std::string channelCountsText(std::span<const std::int64_t, kyr::CHANNEL_COUNT> counts,
                              std::span<const std::int64_t, kyr::CHANNEL_COUNT> firstFrames) {
    std::string channels;
    for (std::size_t channel = 0; channel < counts.size(); ++channel) {
        // Channels with no count are left out, and indices print from 0, as in "ch 2: 3 from frame
        // 40". All zero gives an empty string.
        if (counts[channel] == 0) continue;
        if (!channels.empty()) channels += ", ";
        channels += "ch " + std::to_string(channel) + ": " + std::to_string(counts[channel]) + " from frame " +
                    std::to_string(firstFrames[channel]);
    }
    return channels;
}

std::string partialKeyPhrase(std::span<const std::int64_t, kyr::CHANNEL_COUNT> counts,
                             std::span<const std::int64_t, kyr::CHANNEL_COUNT> firstFrames, kyr::PartialKeys rule,
                             std::int64_t noteStarts) {
    std::int64_t total = 0;
    for (const std::int64_t count : counts) total += count;
    if (total == 0) return {};
    const std::string channels = " (" + channelCountsText(counts, firstFrames) + ")";
    const std::string masks = std::to_string(total) + (total == 1 ? " partial key mask" : " partial key masks");
    const std::string notes = std::to_string(noteStarts) + (noteStarts == 1 ? " note" : " notes") + " that only " +
                              (total == 1 ? "it starts" : "they start");
    // keyedOn keeps every mask, so noteStarts plays no part in this phrase.
    if (rule == kyr::PartialKeys::keyedOn) return masks + " keyed on in full" + channels;
    if (noteStarts == 0) return masks + " dropped" + channels;
    // With total 3 and noteStarts 1, the one note is keyed on in full and the rest dropped. When
    // noteStarts equals total, the clause ends after "keyed on in full".
    if (rule == kyr::PartialKeys::keyedOnFromSilence) {
        return masks + channels + ": " + notes + " keyed on in full" + (noteStarts < total ? ", the rest dropped" : "");
    }
    // Any other rule drops the masks and points to --partial-keys auto, which would keep the lost
    // notes.
    return masks + " dropped" + channels + ", losing " + notes + ": --partial-keys auto keeps " +
           (noteStarts == 1 ? "it" : "them");
}

std::string rekeyPhrase(const ChannelTally& soundingRekeys, bool rekeySounding) {
    const std::int64_t total = soundingRekeys.total();
    if (total == 0) return {};
    const std::string keyOns =
        std::to_string(total) + (total == 1 ? " key-on of a sounding channel" : " key-ons of sounding channels");
    const std::string channels = " (" + channelCountsText(soundingRekeys.counts, soundingRekeys.firstFrames) + ")";
    // The phrase follows the setting in effect: the key-ons are left out, or they restart their
    // notes with a hint at --no-rekey.
    if (!rekeySounding) return keyOns + " left out" + channels;
    return keyOns + (total == 1 ? " restarts its note" : " restart their notes") + channels +
           "; --no-rekey leaves " + (total == 1 ? "it" : "them") + " out";
}

std::string cancelledKeyOnPhrase(const ChannelTally& cancelledKeyOns) {
    const std::int64_t total = cancelledKeyOns.total();
    if (total == 0) return {};
    // Each counted frame keys a channel both on and off, and only its key-off is kept.
    return std::to_string(total) + (total == 1 ? " frame keys a channel on and off" : " frames key a channel on and off") +
           ": key-off only (" + channelCountsText(cancelledKeyOns.counts, cancelledKeyOns.firstFrames) + ")";
}

}  // namespace kyrpak
