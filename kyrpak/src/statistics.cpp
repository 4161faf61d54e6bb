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
    text += "other registers=" + to_string(s.regWrites - s.tlWrites) + "\n";
    text += "maxregswritten=" + to_string(s.maxRegsWritten) + "\n";
    return text;
}

std::string partialKeyPhrase(std::span<const std::int64_t, kyr::CHANNEL_COUNT> counts,
                             std::span<const std::int64_t, kyr::CHANNEL_COUNT> firstFrames, kyr::PartialKeys rule) {
    std::int64_t total = 0;
    std::string channels;
    for (std::size_t channel = 0; channel < counts.size(); ++channel) {
        if (counts[channel] == 0) continue;
        total += counts[channel];
        if (!channels.empty()) channels += ", ";
        channels += "ch " + std::to_string(channel) + ": " + std::to_string(counts[channel]) + " from frame " +
                    std::to_string(firstFrames[channel]);
    }
    if (total == 0) return {};
    return std::to_string(total) + (total == 1 ? " partial key mask " : " partial key masks ") +
           (rule == kyr::PartialKeys::dropped ? "dropped" : "keyed on in full") + " (" + channels + ")";
}

std::string rekeyPhrase(std::int64_t keyDupsKilled) {
    if (keyDupsKilled == 0) return {};
    return std::to_string(keyDupsKilled) +
           (keyDupsKilled == 1 ? " key-on of a sounding channel left out" : " key-ons of sounding channels left out");
}

}  // namespace kyrpak
