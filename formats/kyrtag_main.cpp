// kyrtag: the header strings and the loop point of a KYR stream.
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "kyrformats/stream_tag.hpp"
#include "kyrformats/tool_io.hpp"

namespace {

const char* USAGE =
    "Usage: kyrtag [options] INPUT.kyr OUTPUT.kyr\n"
    "\n"
    "Writes a copy of a KYR stream with a \"KYRD\" header (title, author,\n"
    "comment) and, when asked, a loop point (0xFA) at a stream frame. The input\n"
    "is left unchanged. Strings not given keep the input's (empty without a\n"
    "header). A new loop point replaces any the stream has; an empty-frame run\n"
    "that holds the loop frame is split around it. kyrpak copies the strings\n"
    "into the module and puts a loop mark at the loop frame.\n"
    "\n"
    "Options:\n"
    "  -t, --title TEXT     song title\n"
    "  -a, --author TEXT    author\n"
    "  -c, --comment TEXT   comment\n"
    "  -l, --loop FRAME     loop point at stream frame FRAME (0 = the first);\n"
    "                       vgm2gym prints the frame for a stream kyrconv made\n"
    "  -h, --help           show this text\n"
    "\n"
    "Exit status: 0 written, 1 usage error, 2 input unreadable or not a\n"
    "stream that can be tagged, 3 output not written.\n";

}  // namespace

int main(int argc, char** argv) {
    namespace kf = kyrformats;
    const kf::ToolMessages tool("kyrtag", USAGE);
    kf::ArgumentReader args(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    kf::TagRequest request;
    std::vector<std::string> files;
    while (!args.done()) {
        bool isOption = false;
        const auto word = args.next(isOption);
        if (!word) break;
        if (!isOption) {
            files.push_back(*word);
            continue;
        }
        if (*word == "-h" || *word == "--help") {
            std::cout << USAGE;
            return 0;
        }
        int stringIndex = -1;
        if (*word == "-t" || *word == "--title") stringIndex = kf::TITLE;
        else if (*word == "-a" || *word == "--author") stringIndex = kf::AUTHOR;
        else if (*word == "-c" || *word == "--comment") stringIndex = kf::COMMENT;
        else if (*word != "-l" && *word != "--loop") return tool.usageError("unknown option " + *word);
        const auto value = args.value();
        if (!value) return tool.usageError(args.error());
        if (stringIndex >= 0) {
            request.strings[static_cast<std::size_t>(stringIndex)] = *value;
        } else {
            const auto frame = kf::parseInteger(*value, 0, INT64_MAX);
            if (!frame) return tool.usageError("the loop frame must be a whole number from 0 on, not \"" + *value + "\"");
            request.loopFrame = *frame;
        }
    }
    if (files.size() < 2) return tool.usageError(files.empty() ? "no input file" : "no output file");
    if (files.size() > 2) return tool.usageError("too many arguments");
    const std::filesystem::path input = files[0];
    const std::filesystem::path output = files[1];
    if (kf::sameFile(input, output)) return tool.usageError("the output would replace the input " + input.string());

    const auto read = kf::readWholeFile(input);
    if (!read.error.empty()) return tool.fail(kf::EXIT_BAD_INPUT, read.error);
    const kf::TagResult tagged = kf::tagStream(read.bytes, request);
    if (!tagged.ok()) return tool.fail(kf::EXIT_BAD_INPUT, input.string() + ": " + tagged.error);
    if (const std::string error = kf::writeWholeFile(output, tagged.stream); !error.empty()) {
        return tool.fail(kf::EXIT_BAD_OUTPUT, error);
    }
    std::cout << output.string() << ": " << tagged.stream.size() << " bytes, " << tagged.frameCount << " frames\n";
    std::cout << "title: \"" << tagged.strings[kf::TITLE] << "\"\n";
    std::cout << "author: \"" << tagged.strings[kf::AUTHOR] << "\"\n";
    std::cout << "comment: \"" << tagged.strings[kf::COMMENT] << "\"\n";
    if (request.loopFrame) {
        std::cout << "loop point: frame " << *request.loopFrame << (tagged.splitEmptyRun ? " (an empty-frame run split around it)" : "")
                  << "\n";
        for (const auto frame : tagged.removedLoopPoints) std::cout << "note: replaced the loop point at frame " << frame << "\n";
    }
    return 0;
}
