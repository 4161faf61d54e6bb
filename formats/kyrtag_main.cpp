// kyrtag: the header strings and the loop point of a KYR stream.
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "kyr/signal_cleanup.hpp"
#include "kyrformats/stream_tag.hpp"
#include "kyrformats/tool_command_line.hpp"
#include "kyrformats/tool_io.hpp"

namespace {

const char* USAGE =
    "Usage: kyrtag [options] INPUT.kyr OUTPUT.kyr|-\n"
    "\n"
    "Writes a copy of a KYR stream with a \"KYRD\" header (title, author,\n"
    "comment) and, when asked, a loop point (0xFA) at a stream frame. The input\n"
    "is left unchanged. Strings not given keep the input's (empty without a\n"
    "header). A new loop point replaces any the stream has; an empty-frame run\n"
    "that holds the loop frame is split around it. kyrpak copies the strings\n"
    "into the module and puts a loop mark at the loop frame. The output is\n"
    "written as OUTPUT.part and renamed when complete; \"-\" writes it to standard\n"
    "output (the summary then goes to standard error).\n"
    "\n"
    "Options:\n"
    "  -t, --title TEXT     song title\n"
    "  -a, --author TEXT    author\n"
    "  -c, --comment TEXT   comment\n"
    "  -l, --loop FRAME     loop point at stream frame FRAME (0 = the first);\n"
    "                       vgm2gym prints the frame for a stream kyrconv made\n"
    "  --force     replace an output that holds another kind of file (a song,\n"
    "              a text); an output of the kind written is always replaced\n"
    "  -h, --help           show this text\n"
    "  --version            show the version\n"
    "\n"
    "Exit status: 0 written, 2 usage error, input unreadable or not a stream\n"
    "that can be tagged, 3 output or standard output not written.\n";

int run(const kyrformats::ToolMessages& tool, int argc, char** argv) {
    namespace kf = kyrformats;
    kf::TagRequest request;
    kf::ToolCommandLine line(tool);
    bool force = false;
    line.app().add_flag("--force", force, "Replace an output that holds another kind of file");
    line.app().add_option("-t,--title", request.strings[kf::TITLE], "Song title");
    line.app().add_option("-a,--author", request.strings[kf::AUTHOR], "Author");
    line.app().add_option("-c,--comment", request.strings[kf::COMMENT], "Comment");
    line.app()
        .add_option("-l,--loop", request.loopFrame, "Loop point at this stream frame")
        ->transform(kf::wholeNumber(0, INT64_MAX, "the loop frame must be a whole number from 0 on"));
    if (const auto status = line.read(argc, argv)) return *status;
    const std::vector<std::string>& files = line.files();
    if (files.size() < 2) return tool.usageError(files.empty() ? "no input file" : "no output file");
    if (files.size() > 2) return tool.usageError("too many arguments");
    const std::filesystem::path input = files[0];
    const std::string output = files[1];
    if (kf::isTerminalOutput(output)) {
        return tool.usageError("standard output is a terminal: name an output file or redirect it");
    }

    const kf::ToolInput read = kf::readToolInput(tool, input, kyr::Expected::kyrStream);
    if (read.status != 0) return read.status;
    if (output != "-" && kf::sameFile(input, output)) {
        return tool.usageError("the output would replace the input " + input.string());
    }
    if (const auto refused = kf::refuseOtherKind(tool, output, {kyr::InputKind::kyrStream}, force)) return *refused;
    const kf::TagResult tagged = kf::tagStream(read.bytes, request);
    if (!tagged.ok()) return tool.fail(kf::EXIT_BAD_INPUT, input.string() + ": " + tagged.errorMessage());
    return kf::writeToolOutput(tool, output, tagged.stream, [&](std::ostream& out) {
        out << output << ": " << tagged.stream.size() << " bytes, " << tagged.frameCount << " frames\n";
        out << "title: \"" << tagged.strings[kf::TITLE] << "\"\n";
        out << "author: \"" << tagged.strings[kf::AUTHOR] << "\"\n";
        out << "comment: \"" << tagged.strings[kf::COMMENT] << "\"\n";
        if (request.loopFrame) {
            out << "loop point: frame " << *request.loopFrame
                << (tagged.splitEmptyRun ? " (an empty-frame run split around it)" : "") << "\n";
            for (const auto frame : tagged.removedLoopPoints) {
                out << "note: replaced the loop point at frame " << frame << "\n";
            }
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    kyr::installSignalCleanup();
    const kyrformats::ToolMessages tool("kyrtag", USAGE);
    const int status = run(tool, argc, argv);
    return kyrformats::finishStandardOutput(tool, status);
}
