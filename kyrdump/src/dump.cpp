/*
 * Parses kyrdump's command line and hands it to one of the three listings. runDump handles help
 * and version first. It then splits the remaining arguments into operands and, for verify only,
 * the compiler's key options, which may appear anywhere after the command. Each file goes through
 * readInput, which refuses files that cannot be read and files recognised as another kind; a file
 * of unknown kind is let through so that a damaged stream or module can still be listed. For
 * verify the module is read before the stream, and the key rules gathered from the options are
 * passed on to verifyListing.
 */
#include "kyrdump/dump.hpp"

#include <algorithm>
#include <optional>

#include "kyr/command_words.hpp"
#include "kyr/file_io.hpp"
#include "kyr/input_kind.hpp"
#include "kyr/input_refusal.hpp"
#include "kyr/version.hpp"
#include "text.hpp"

namespace kyrdump {

namespace {

// Printed after every command-line error and at the head of the --help output.
constexpr const char* USAGE =
    "usage: kyrdump stream FILE.kyr            list a KYR stream frame by frame\n"
    "       kyrdump module FILE.kyc            list a module and disassemble its channel codes\n"
    "       kyrdump verify [--partial-keys off|on|auto] [--no-rekey] FILE.kyc FILE.kyr\n"
    "                                          check that the module replays to the stream\n"
    "       kyrdump --help                     explain the listings and exit statuses\n"
    "       kyrdump --version                  show the version\n";

// Appended to USAGE for --help only; the exit statuses it promises are the EXIT_ constants of
// dump.hpp.
constexpr const char* HELP_DETAILS =
    "\n"
    "stream  prints the header strings, loop points, frame count and duration, then one\n"
    "        line per frame with the register writes per chip (REG=VALUE in hex, in\n"
    "        stream order, key register 28 included); runs of empty frames share a line.\n"
    "module  prints signature, offsets, header strings and the size of each channel\n"
    "        code, then every op: position in the channel code, bytes, op name,\n"
    "        operands, and the resolved target of references and repeat blocks.\n"
    "        What the players' load-time checks refuse is marked with \"!!\"; a\n"
    "        register of another channel, which they accept, with \"??\".\n"
    "verify  replays each channel code and compares, frame by frame, its key events\n"
    "        and register values with those the stream gives the channel, in the\n"
    "        compiler's frame timing (docs/DESIGN.md), and whether each channel is\n"
    "        keyed on or off at the end of the frame as the stream's key writes leave\n"
    "        it on the chip. It prints one line per channel and the first difference:\n"
    "        channel, module frame, register, expected and found. --partial-keys\n"
    "        on|auto and --no-rekey say that the module was compiled with those kyrpak\n"
    "        options: its key events are expected as they make them.\n"
    "\n"
    "exit status: 0 on success (verify: all six channels match), 1 when verify finds\n"
    "a difference or a malformed module or when module marks anything \"!!\", 2 for a\n"
    "bad command line, an unreadable file or one of another kind (a GYM or VGM, a\n"
    "module given as a stream, ...), 3 when the listing cannot be written.\n";

// The file, when it can be read and is not recognisably another kind of file
// than `expected`: a damaged stream or module is listed, its faults marked.
std::optional<std::vector<std::uint8_t>> readInput(const std::string& path, kyr::Expected expected, std::ostream& err) {
    // MAX_FILE_SIZE is given to the read itself, so an oversized file is reported like any other
    // read failure rather than being loaded.
    kyr::FileRead read = kyr::readWholeFile(path, MAX_FILE_SIZE);
    if (!read.ok()) {
        err << "kyrdump: " << kyr::describe(read.failure) << "\n";
        return std::nullopt;
    }
    const kyr::InputKind kind = kyr::detectInputKind(read.bytes);
    // An unknown kind passes on purpose, so a stream or module too damaged to be recognised still
    // reaches its listing. Only a recognised kind that `expected` does not accept is refused, with
    // a message naming both.
    if (kind != kyr::InputKind::unknown && !kyr::accepts(expected, kind)) {
        err << "kyrdump: " << kyr::refusalMessage(path, kind, expected) << "\n";
        return std::nullopt;
    }
    return std::move(read.bytes);
}

// Every command-line error goes through here: message and usage to err, status EXIT_USAGE.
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
    // --help anywhere among the arguments wins over everything else, even an unknown command or a
    // wrong number of files, while -h counts only as the command itself; help goes to out with
    // EXIT_OK.
    if (std::find(args.begin(), args.end(), "--help") != args.end() || command == "-h") {
        out << USAGE << HELP_DETAILS;
        return EXIT_OK;
    }
    if (command == "--version") {
        if (args.size() != 1) return usageError("--version takes no file", err);
        out << kyr::versionLine("kyrdump");
        return EXIT_OK;
    }
    // Number of file operands: two for verify (module, then stream), one for the other commands.
    // It is computed before the command is checked but only used once the command is known to be
    // valid.
    const std::size_t files = command == "verify" ? 2 : 1;
    if (command != "stream" && command != "module" && command != "verify") {
        return usageError("unknown command '" + command + "'", err);
    }
    kyr::KeyRules keyRules;
    std::vector<std::string> operands{command};
    // readKeyOption returns how many arguments it consumed at i, or 0 when args[i] is not a key
    // option; an argument not consumed becomes an operand. Stepping by at least 1 keeps the loop
    // moving. For commands other than verify nothing is ever taken, so every argument is an
    // operand.
    for (std::size_t i = 1; i < args.size();) {
        // verify takes the compiler's key options, anywhere among its files.
        std::string error;
        const std::size_t taken = command == "verify" ? kyr::readKeyOption(args, i, keyRules, error) : 0;
        if (!error.empty()) return usageError(error, err);
        if (taken == 0) operands.push_back(args[i]);
        i += std::max<std::size_t>(taken, 1);
    }
    // operands[0] is the command itself, so stream and module need exactly 2 entries and verify
    // needs 3; extra or missing files are both refused here.
    if (operands.size() != files + 1) {
        return usageError("'" + command + "' takes " + (files == 1 ? "one file" : "two files"), err);
    }

    // The first file is the stream for the stream command and the module for module and verify. A
    // refused file has already been reported by readInput, so only the status remains to be
    // returned.
    const auto first = readInput(operands[1], command == "stream" ? kyr::Expected::kyrStream : kyr::Expected::module, err);
    if (!first) return EXIT_USAGE;
    if (command == "stream") {
        listStream(*first, operands[1], out);
        return EXIT_OK;
    }
    if (command == "module") return listModule(*first, operands[1], out);
    // The stream is opened only after the module has been accepted, so a bad module stops verify
    // before its second file is read.
    const auto second = readInput(operands[2], kyr::Expected::kyrStream, err);
    if (!second) return EXIT_USAGE;
    return verifyListing(*first, operands[1], *second, operands[2], out, keyRules);
}

}  // namespace kyrdump
