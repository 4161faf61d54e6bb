// kyr2vgm: a KYR stream or module as a dual-YM2203 VGM, to listen to.
#include <iostream>
#include <string>
#include <vector>

#include "kyr/signal_cleanup.hpp"
#include "kyrformats/kyr_to_vgm.hpp"
#include "kyrformats/tool_command_line.hpp"
#include "kyrformats/tool_io.hpp"
#include "kyrplayer/module_file.hpp"

namespace {

// Turns a KYR stream or module into a VGM for two YM2203 chips, as the command-line program
// kyr2vgm. `run` registers the tool's options on a ToolCommandLine and reads the command line. It
// then checks the output name, reads the input, converts it with kyrToVgm and hands the bytes to
// writeToolOutput with a summary printer. `main` wraps `run` so that every exit status passes
// through finishStandardOutput.
const char* USAGE =
    "Usage: kyr2vgm [--clock HZ] [--loop FRAME | --no-loop] [--write-spacing CLOCKS] [--force]\n"
    "               INPUT [OUTPUT.vgm|-]\n"
    "\n"
    "Writes a VGM 1.51 file for two YM2203 chips from a KYR stream (kyrconv's\n"
    "out.kyr, or one from kyrtag) or from a module (kyrpak's .kyc), so that any\n"
    "VGM player can play it: chip 0's writes as 0x55, chip 1's as 0xA5, one\n"
    "0x62 wait per frame, the loop from the loop point, the header strings in\n"
    "the GD3 tag.\n"
    "\n"
    "A stream gives FM and SSG: the VGM starts by setting the SSG mixers as the\n"
    "converter means them (chip 0: tones A, B, C; chip 1: noise on B). An SSG\n"
    "voice that the converter's lead-in sets to level 15 and period 0 stays\n"
    "silent until the stream first gives it a level or a period, so that a song\n"
    "that never plays the PSG noise gets none. kyrpak's module holds the six FM\n"
    "channels only, so such a module's VGM carries FM only; an extended module\n"
    "(kyrpak --ssg, kyr build) adds the SSG voices, played with the stream's\n"
    "mixers. A module is replayed as the player does. In every\n"
    "frame the key writes come after the other writes, as the player sends them.\n"
    "\n"
    "A stream's VGM loops from its last loop point. Every module has a loop mark\n"
    "before its first frame, so a module's VGM loops only from a later one: a\n"
    "module made from a stream without a loop point does not loop.\n"
    "\n"
    "OUTPUT defaults to INPUT with \".vgm\" appended (song.kyc.vgm), so that it\n"
    "never replaces the VGM a song came from; \"-\" writes the VGM to standard\n"
    "output (the summary then goes to standard error). The VGM is written as\n"
    "OUTPUT.part and renamed when complete.\n"
    "\n"
    "Options:\n"
    "  --clock HZ  clock of both chips (default 3579545: the FM keeps the\n"
    "              Genesis pitch within 15 cents and the SSG plays the PSG's)\n"
    "  --loop FRAME  loop from stream frame FRAME (the frame kyrtag --loop takes;\n"
    "              in a module's VGM it is frame FRAME + 1)\n"
    "  --no-loop   do not loop\n"
    "  --write-spacing CLOCKS\n"
    "              spread each frame's writes as a chip taking one write per\n"
    "              CLOCKS chip clocks receives them (1 to 100000): each chip's\n"
    "              writes CLOCKS apart from the frame's first sample, in the\n"
    "              player's order (per channel key-off, registers, key-on), the\n"
    "              two chips side by side, as a player with counted delays\n"
    "              writes them. Default: a frame's writes at its first sample,\n"
    "              the keys last\n"
    "  --force     replace an output that holds another kind of file (a song,\n"
    "              a text); an output of the kind written is always replaced\n"
    "  -h, --help  show this text\n"
    "  --version   show the version\n"
    "\n"
    "Exit status: 0 written, 2 usage error, input unreadable, not a stream or\n"
    "module, or not convertible, 3 output or standard output not written.\n";

// Returns the exit status at the first step that fails. The input is read before the same-file and
// other-kind checks, so an unreadable or wrong-kind input is reported first.
int run(const kyrformats::ToolMessages& tool, int argc, char** argv) {
    namespace kf = kyrformats;
    kf::PreviewOptions options;
    kf::ToolCommandLine line(tool);
    bool force = false;
    line.app().add_flag("--force", force, "Replace an output that holds another kind of file");
    // The check runs before the function, so `*kyr::TargetClock::read(text)` only sees text that
    // targetClockText accepted.
    line.app()
        .add_option_function<std::string>(
            "--clock", [&](const std::string& text) { options.clock = *kyr::TargetClock::read(text); },
            "Clock of both chips, in Hz")
        ->check(kf::targetClockText());
    // --loop and --no-loop: the last one given decides, so both act as they are read.
    const std::string frameRange = "from 0 to " + std::to_string(kf::MAX_VGM_FRAMES);
    // With trigger_on_parse, each option acts as soon as it is read. "--loop 5 --no-loop" gives no
    // loop, while "--no-loop --loop 5" loops from frame 5.
    line.app()
        .add_option_function<std::int64_t>(
            "--loop", [&](std::int64_t frame) { options.loop = {kf::LoopChoice::Kind::streamFrame, frame}; },
            "Loop from this stream frame")
        ->transform(kf::wholeNumber(0, kf::MAX_VGM_FRAMES, "the loop frame must be a whole number " + frameRange))
        ->trigger_on_parse();
    line.app()
        .add_flag_callback("--no-loop", [&] { options.loop = {kf::LoopChoice::Kind::none, 0}; }, "Do not loop")
        ->trigger_on_parse();
    // When --write-spacing is absent, options.writeSpacing keeps its default. The summary prints a
    // spacing line only when the value is above zero.
    line.app()
        .add_option("--write-spacing", options.writeSpacing, "Chip clocks between two writes to one chip")
        ->transform(kf::wholeNumber(1, kf::MAX_WRITE_SPACING,
                                    "the write spacing must be a whole number of chip clocks from 1 to " +
                                        std::to_string(kf::MAX_WRITE_SPACING)));
    // A status here means --help, --version or a usage error already ended the run.
    if (const auto status = line.read(argc, argv)) return *status;
    const std::vector<std::string>& files = line.files();
    // One file is the input alone, and two name the output as well; a third is refused.
    if (files.empty()) return tool.usageError("no input file");
    if (files.size() > 2) return tool.usageError("too many arguments");
    const std::filesystem::path input = files[0];
    // The default appends rather than replaces the extension: "song.kyc" gives "song.kyc.vgm".
    const std::filesystem::path output = files.size() == 2 ? std::filesystem::path(files[1]) : std::filesystem::path(input.string() + ".vgm");
    // Checked before any input is read, so binary data is never sent to a terminal.
    if (kf::isTerminalOutput(output.string())) {
        return tool.usageError("standard output is a terminal: name an output file or redirect it");
    }

    const kf::ToolInput read = kf::readToolInput(tool, input, kyr::Expected::streamOrModule);
    if (read.status != 0) return read.status;
    // Standard output cannot be the input, so "-" skips the comparison.
    if (output != "-" && kf::sameFile(input, output)) {
        return tool.usageError("the output would replace the input " + input.string());
    }
    // An existing VGM is overwritten; any other kind of file stands unless --force is given.
    if (const auto refused = kf::refuseOtherKind(tool, output.string(), {kyr::InputKind::vgm}, force)) return *refused;
    const kf::VgmConversion vgm = kf::kyrToVgm(read.bytes, options);
    // A conversion failure counts as bad input and is reported under the input's name.
    if (!vgm.ok()) return tool.fail(kf::EXIT_BAD_INPUT, input.string() + ": " + vgm.errorMessage());
    // The summary lambda runs before the output is put in place, so a failure of either leaves no
    // output.
    return kf::writeToolOutput(tool, output.string(), vgm.vgm, [&](std::ostream& out) {
        // A module is parsed a second time only to tell whether it has the SSG extension.
        const char* kind = vgm.kind != kf::KyrKind::module ? "stream, FM and SSG"
                           : kyrplayer::readModule(read.bytes).extension.present() ? "module, FM and SSG voices"
                                                                                   : "module, FM only";
        out << input.string() << ": " << kind << "\n";
        out << output.string() << ": " << vgm.frames << " frames, two YM2203 at " << options.clock.hz() << " Hz\n";
        if (options.writeSpacing > 0) out << "writes: each chip's " << options.writeSpacing << " chip clocks apart\n";
        if (vgm.loopFrame) {
            out << "loop: frame " << *vgm.loopFrame << "\n";
        } else {
            out << "loop: none\n";
        }
        for (const auto& note : vgm.notes) out << "note: " << note << "\n";
    });
}

}  // namespace

// Signal cleanup is installed before any output is written. finishStandardOutput can turn a 0 into
// EXIT_BAD_OUTPUT when flushing standard output fails.
int main(int argc, char** argv) {
    kyr::installSignalCleanup();
    const kyrformats::ToolMessages tool("kyr2vgm", USAGE);
    const int status = run(tool, argc, argv);
    return kyrformats::finishStandardOutput(tool, status);
}
