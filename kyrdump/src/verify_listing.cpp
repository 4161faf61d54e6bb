// kyrdump verify: one line per channel, then the verdict.
#include "kyr/ssg_voice.hpp"
#include "kyrdump/dump.hpp"
#include "kyrplayer/verify.hpp"
#include "text.hpp"

namespace kyrdump {

// Prints the verification of a module against its stream. The order is header lines, then errors
// and notes, then one line per channel and per voice, and the verdict last. Returns EXIT_OK when
// the report is ok, EXIT_MISMATCH otherwise.
int verifyListing(std::span<const std::uint8_t> module, const std::string& moduleName,
                  std::span<const std::uint8_t> stream, const std::string& streamName, std::ostream& out,
                  kyr::KeyRules keyRules) {
    const kyrplayer::VerifyReport report = kyrplayer::verifyModule(module, stream, keyRules);
    out << "module: " << moduleName << "\n";
    // The expected module frame count is one more than the stream's, so a stream of 100 frames
    // expects 101 module frames.
    out << "stream: " << streamName << ", " << plural(report.streamFrames, "frame", "frames") << ", "
        << plural(report.streamFrames + 1, "module frame", "module frames") << " expected\n";
    for (const std::string& e : report.errors) out << "error: " << e << "\n";
    for (const std::string& n : report.notes) out << "note: " << n << "\n";
    // Channel lines are printed only when the report says the channels were checked.
    if (report.channelsChecked) {
        for (std::size_t c = 0; c < report.channels.size(); ++c) {
            const kyrplayer::ChannelCheck& check = report.channels[c];
            out << "channel " << c << ": ";
            // An error is reported before any difference, and a check with neither counts as ok.
            if (check.error) {
                out << "malformed, " << *check.error << "\n";
            } else if (check.difference) {
                const auto& d = *check.difference;
                out << "differs at frame " << d.frame << ", " << d.item << "\n";
            } else {
                out << "ok, " << plural(check.frames, "frame", "frames") << ", "
                    << plural(check.loopMarks, "loop mark", "loop marks") << "\n";
            }
        }
    }
    // Counts only the voice lines actually printed, so the verdict names voices only when at least
    // one was listed.
    int voices = 0;
    if (report.voicesChecked) {
        for (std::size_t v = 0; v < report.voices.size(); ++v) {
            const kyrplayer::ChannelCheck& check = report.voices[v];
            // A voice absent from the module is skipped unless its check still found a difference.
            if (!report.voicePresent[v] && !check.difference) continue;
            ++voices;
            out << "voice " << kyr::voiceName(static_cast<int>(v)) << ": ";
            if (check.error) {
                out << "malformed, " << *check.error << "\n";
            } else if (check.difference) {
                const auto& d = *check.difference;
                out << "differs at frame " << d.frame << ", " << d.item << "\n";
            } else {
                out << "ok, " << plural(check.frames, "frame", "frames") << ", "
                    << plural(check.loopMarks, "loop mark", "loop marks") << "\n";
            }
        }
    }
    if (report.ok()) {
        // With no voice lines the verdict names only the six channels.
        out << (voices == 0 ? std::string("all six channels match\n")
                            : "all six channels and " + plural(voices, "voice", "voices") + " match\n");
        return EXIT_OK;
    }
    // On a mismatch the verdict repeats only the report's first problem.
    out << "first difference: " << report.firstProblem() << "\n";
    return EXIT_MISMATCH;
}

}  // namespace kyrdump
