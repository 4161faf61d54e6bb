#include "kyrdump/dump.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "text.hpp"

namespace kyrdump {

namespace {

constexpr const char* USAGE =
    "usage: kyrdump stream FILE.kyr            list a KYR stream frame by frame\n"
    "       kyrdump module FILE.kyc            list a module and disassemble its channel codes\n"
    "       kyrdump verify FILE.kyc FILE.kyr   check that the module replays to the stream\n"
    "       kyrdump --help                     explain the listings and exit statuses\n";

constexpr const char* HELP_DETAILS =
    "\n"
    "stream  prints the header strings, loop points, frame count and duration, then one\n"
    "        line per frame with the register writes per chip (REG=VALUE in hex, in\n"
    "        stream order, key register 28 included); runs of empty frames share a line.\n"
    "module  prints signature, offsets, header strings and the size of each channel\n"
    "        code, then every op: position in the channel code, bytes, op name,\n"
    "        operands, and the resolved target of references and repeat blocks.\n"
    "        Problems a player would trip over are marked with \"!!\".\n"
    "verify  replays each channel code and compares, frame by frame, its key events\n"
    "        and register values with those the stream gives the channel, in the\n"
    "        compiler's frame timing (docs/DESIGN.md). It prints one line per channel\n"
    "        and the first difference: channel, module frame, register, expected and\n"
    "        found.\n"
    "\n"
    "exit status: 0 on success (verify: all six channels match), 1 when verify finds\n"
    "a difference or a malformed module, 2 for a bad command line or unreadable file.\n";

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path, std::ostream& err) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    std::vector<std::uint8_t> data;
    if (file) {
        std::uint8_t block[1 << 16];
        std::size_t got = 0;
        while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) data.insert(data.end(), block, block + got);
        if (!std::ferror(file.get())) return data;
    }
    err << "kyrdump: cannot read '" << path << "': " << std::strerror(errno) << "\n";
    return std::nullopt;
}

int usageError(const std::string& message, std::ostream& err) {
    err << "kyrdump: " << message << "\n" << USAGE;
    return EXIT_USAGE;
}

}  // namespace

int runDump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << USAGE;
        return EXIT_USAGE;
    }
    const std::string& command = args[0];
    if (std::find(args.begin(), args.end(), "--help") != args.end() || command == "-h") {
        out << USAGE << HELP_DETAILS;
        return EXIT_OK;
    }
    const std::size_t files = command == "verify" ? 2 : 1;
    if (command != "stream" && command != "module" && command != "verify") {
        return usageError("unknown command '" + command + "'", err);
    }
    if (args.size() != files + 1) {
        return usageError("'" + command + "' takes " + (files == 1 ? "one file" : "two files"), err);
    }

    const auto first = readWholeFile(args[1], err);
    if (!first) return EXIT_USAGE;
    if (command == "stream") {
        listStream(*first, args[1], out);
        return EXIT_OK;
    }
    if (command == "module") {
        listModule(*first, args[1], out);
        return EXIT_OK;
    }
    const auto second = readWholeFile(args[2], err);
    if (!second) return EXIT_USAGE;
    return verifyListing(*first, args[1], *second, args[2], out);
}

}  // namespace kyrdump
