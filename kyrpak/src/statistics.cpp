#include "kyrpak/statistics.hpp"

namespace kyrpak {

std::string formatStatistics(const Statistics& s) {
    using std::to_string;
    std::string text;
    text += "dups killed=" + to_string(s.dupsKilled) + "\n";
    text += "economy on pass 2=" + to_string(s.pass2Economy) + ", pass 3=" + to_string(s.pass3Economy) +
            ", pass 4=" + to_string(s.pass4Economy) + "\n";
    text += "keyoffs=" + to_string(s.keyOffs) + ", keyons=" + to_string(s.keyOns) + ", keydups killed=0\n";
    text += "tls=" + to_string(s.tlWrites) + "\n";
    text += "freqs=" + to_string(s.freqWrites) + ": slides=" + to_string(s.slides) +
            ", other lowfreqs=" + to_string(s.otherLowFreqs) + "\n";
    text += "other registers=" + to_string(s.regWrites - s.tlWrites) + "\n";
    text += "maxregswritten=" + to_string(s.maxRegsWritten) + "\n";
    return text;
}

}  // namespace kyrpak
