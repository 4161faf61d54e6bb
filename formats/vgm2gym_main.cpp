// vgm2gym: VGM or VGZ (YM2612 + SN76489) to GYM.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "kyr/signal_cleanup.hpp"
#include "kyrformats/tool_command_line.hpp"
#include "kyrformats/tool_io.hpp"
#include "kyrformats/vgm_reader.hpp"
#include "kyrformats/vgm_to_gym.hpp"

namespace {

// Shown by the tool's help; the 428-byte header, the 735 samples per frame and the exit statuses
// 0, 2 and 3 it states are the ones the code below and the converter use.
const char* USAGE =
    "Usage: vgm2gym [--raw] [--no-dac-streams] [--force] INPUT.vgm|INPUT.vgz [OUTPUT.gym|-]\n"
    "\n"
    "Converts a VGM log of a YM2612 and an SN76489 (VGM 1.00 to 1.71, plain or\n"
    "gzip-compressed) into a GYM log: one GYM wait per 735 samples (1/60 s),\n"
    "the remainder carried on so that the timing does not drift. YM2612 and PSG\n"
    "writes are copied, DAC bytes from data blocks become port-0 writes to 0x2A,\n"
    "and so do the bytes that DAC streams (0x90-0x95) send, each in the frame\n"
    "of its time at the stream's rate; other commands are skipped. A VGM that\n"
    "declares another chip, or a second YM2612 or SN76489, is refused.\n"
    "\n"
    "OUTPUT defaults to INPUT with the extension \".gym\"; \"-\" writes the GYM to\n"
    "standard output (the summary then goes to standard error). The GYM is\n"
    "written as OUTPUT.part and renamed when complete. The GYM gets a 428-byte\n"
    "\"GYMX\" header with the song and game titles of the VGM's GD3 tag; kyrconv\n"
    "reads it as it is. Prints the duration and the frame where the VGM loop\n"
    "starts, in the GYM and in the stream that kyrconv makes of it.\n"
    "\n"
    "Options:\n"
    "  --raw       write the commands only, without header (for kyr build;\n"
    "              kyrconv reads commands from byte 256 on and refuses such a log)\n"
    "  --no-dac-streams  leave the DAC streams out (a much smaller GYM; kyrconv\n"
    "              drops DAC writes anyway)\n"
    "  --force     replace an output that holds another kind of file (a song,\n"
    "              a text); an output of the kind written is always replaced\n"
    "  -h, --help  show this text\n"
    "  --version   show the version\n"
    "\n"
    "Exit status: 0 written, 2 usage error, input unreadable, not a VGM or not\n"
    "convertible, 3 output or standard output not written.\n";

// Returns the exit status. Every check that can refuse the run (arguments, terminal output,
// unreadable input, output equal to input, output of another kind) comes before vgmToGym, so a
// refused run converts nothing.
int run(const kyrformats::ToolMessages& tool, int argc, char** argv) {
    namespace kf = kyrformats;
    kf::GymOptions options;
    kf::ToolCommandLine line(tool);
    bool force = false;
    line.app().add_flag("--force", force, "Replace an output that holds another kind of file");
    line.app().add_flag("--raw", options.raw, "Write the commands only, without header");
    // Only clears options.dacStreams; without the flag the GymOptions default stands, and the
    // converter turns DAC stream commands into port-0 writes.
    line.app().add_flag_callback(
        "--no-dac-streams", [&] { options.dacStreams = false; }, "Leave the DAC streams out");
    // A status here ends the run before any file is touched: help, version or a command-line
    // error.
    if (const auto status = line.read(argc, argv)) return *status;
    const std::vector<std::string>& files = line.files();
    if (files.empty()) return tool.usageError("no input file");
    if (files.size() > 2) return tool.usageError("too many arguments");
    const std::filesystem::path input = files[0];
    // With one argument, song.vgz becomes song.gym next to it.
    const std::filesystem::path output = files.size() == 2 ? std::filesystem::path(files[1]) : kf::replaceExtension(input, ".gym");
    // A GYM is binary, so "-" is refused when standard output is a terminal; a pipe or a redirect
    // is accepted.
    if (kf::isTerminalOutput(output)) {
        return tool.usageError("standard output is a terminal: name an output file or redirect it");
    }

    const kf::ToolInput read = kf::readToolInput(tool, input, kyr::Expected::vgm);
    if (read.status != 0) return read.status;
    // "-" names no file, so only a real output path is compared with the input.
    if (output != "-" && kf::sameFile(input, output)) {
        return tool.usageError("the output would replace the input " + input.string());
    }
    // An existing GYM or raw GYM log is always replaced; anything else needs --force.
    if (const auto refused = kf::refuseOtherKind(tool, output.string(), {kyr::InputKind::gymLog, kyr::InputKind::rawGymLog}, force)) return *refused;
    const kf::GymConversion gym = kf::vgmToGym(read.bytes, options);
    // Conversion errors (gzip, header, other chips, a GYM over 256 MiB) all leave with
    // EXIT_BAD_INPUT, the message prefixed by the input path.
    if (!gym.ok()) return tool.fail(kf::EXIT_BAD_INPUT, input.string() + ": " + gym.errorMessage());
    // The callback prints the summary to the stream it is given; with "-" that is standard error,
    // since standard output carries the GYM.
    return kf::writeToolOutput(tool, output.string(), gym.gym, [&](std::ostream& out) {
        char seconds[32];
        // Two decimals: 123.456 s prints as "123.46".
        std::snprintf(seconds, sizeof seconds, "%.2f", gym.seconds());
        out << input.string() << ": VGM " << kf::versionText(gym.version) << (gym.compressed ? " (gzip)" : "") << ", "
            << gym.samples << " samples\n";
        out << output.string() << ": " << gym.frames << " frames, " << seconds << " s"
            << (options.raw ? ", no header" : "") << "\n";
        if (!gym.song.empty() || !gym.game.empty()) {
            out << "title: \"" << gym.song << "\", game: \"" << gym.game << "\"\n";
        }
        // loopFrame is set only when the VGM loops and its loop offset lands on a command;
        // kyrconvLoopFrame only when a header was written and at least one write reached the GYM.
        if (gym.loopFrame) {
            out << "loop: GYM frame " << *gym.loopFrame;
            if (gym.kyrconvLoopFrame) {
                out << " (frame " << *gym.kyrconvLoopFrame << " of the stream kyrconv makes of it)";
            }
            out << "\n";
        } else {
            out << "loop: none\n";
        }
        // Notes cover what the GYM left out or where header and waits disagree, one line each.
        for (const auto& note : gym.notes) out << "note: " << note << "\n";
    });
}

}  // namespace

int main(int argc, char** argv) {
    // Installed before anything is read or written, so an interrupted run can still clean up.
    kyr::installSignalCleanup();
    const kyrformats::ToolMessages tool("vgm2gym", USAGE);
    const int status = run(tool, argc, argv);
    // The status of run passes through finishStandardOutput, which has the last word on the exit
    // status once the GYM or the summary has gone to standard output.
    return kyrformats::finishStandardOutput(tool, status);
}
