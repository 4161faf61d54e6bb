// kyr: the front door.  `kyr build` turns songs into verified modules,
// `kyr info` tells what files hold.
#include <sys/ioctl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <limits>
#include <thread>

#include "kyr/key_events.hpp"
#include "kyr/version.hpp"
#include "kyrbuild/commands.hpp"
#include "kyr/target_clock.hpp"
#include "kyrformats/tool_command_line.hpp"

namespace {

// Letters to change, add or drop to make one word the other.
std::size_t editDistance(const std::string& a, const std::string& b) {
    // One row of the edit table, reused for each letter of `a`: row[j] holds the distance from the
    // first i letters of `a` to the first j letters of `b`, so only b.size() + 1 values are kept,
    // not the whole matrix.
    std::vector<std::size_t> row(b.size() + 1);
    // Against an empty prefix of `a`, j letters of `b` take j additions.
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // `diagonal` keeps the previous row's value at j - 1 before it is overwritten; row[0]
        // becomes i, the cost of dropping i letters.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // row[j] + 1 drops a letter of `a` (the value still holds the row above), row[j - 1] +
            // 1 adds a letter of `b`, and diagonal keeps or changes one; for example "biuld" to
            // "build" comes to 2, two changed letters.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // The old row[j], saved before the update, is the next column's diagonal.
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::size_t terminalColumns() {
    winsize size{};
    // The width of the terminal on standard error, where the progress line is drawn; when ioctl
    // fails (standard error is no terminal) or reports zero columns, 80 is used.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"kyr: Genesis FM music (VGM, VGZ, GYM) to modules for two YM2203 chips"};
    app.set_version_flag("--version", "kyr " + std::string(kyr::projectVersion()));
    // CLI11 then rejects a command line that names no subcommand.
    app.require_subcommand(1);

    kyrbuild::BuildCommand build;
    std::string outputDir, title, author, comment;
    std::int64_t loop = 0;
    bool quiet = false;
    // hardware_concurrency may return 0 when the count is unknown; the max keeps at least one job.
    build.jobs = std::max(1U, std::thread::hardware_concurrency());
    auto* buildCommand = app.add_subcommand("build", "Songs (files, or folders searched recursively) to modules");
    buildCommand->add_option("inputs", build.inputs, "VGM, VGZ, GYM or KYR stream files, or folders")->required();
    // The option's pointer is kept so that count() below can tell an option that was given from
    // its default.
    auto* outputOption = buildCommand->add_option("-o,--output", outputDir, "Folder for the outputs, with the inputs' subfolders (default: beside each input)");
    // Numbers are decimal: CLI11 alone would read "010" as octal.
    buildCommand->add_option("-j,--jobs", build.jobs, "Songs built at once (default: the number of cores)")
        ->transform(kyrformats::wholeNumber(1, 256, "the jobs must be a whole number from 1 to 256"));
    buildCommand->add_flag("--keep-stream", build.options.keepStream, "Also write NAME.kyr, the KYR stream");
    buildCommand->add_flag("--preview", build.options.preview, "Also write NAME.preview.vgm, the module for two YM2203s");
    buildCommand->add_flag("--force", build.options.force, "Rebuild and replace existing outputs (default: up-to-date outputs are kept, others refused)");
    buildCommand->add_flag("--best", build.options.best, "Smallest channel code (slower); the same player replays it");
    buildCommand->add_flag("--fm-only", build.options.fmOnly,
                           "kyrpak's module of the six FM channels: no SSG voices (the PSG part), no channel-3 mode");
    // auto by default: it keys on the notes that only partial masks start,
    // which off loses, and leaves sounding notes alone, which on restarts.
    std::string partialKeys = "auto";
    // The check limits the word to the three that kyr::parsePartialKeys is handed after parsing.
    buildCommand->add_option("--partial-keys", partialKeys,
                             "A key write for some operators only: auto (the default) keys the channel on where it "
                             "starts a note and drops the rest, off drops it, on keys the whole channel on")
        ->check(CLI::IsMember({"off", "on", "auto"}));
    bool noRekey = false;
    buildCommand->add_flag("--no-rekey", noRekey, "No key-on for a channel already keyed on (the chip's way)");
    // The function runs only when --clock is given, after the check has accepted the text, so
    // options.clock stays unset otherwise.
    buildCommand
        ->add_option_function<std::string>(
            "--clock", [&](const std::string& text) { build.options.clock = kyr::TargetClock::read(text); },
            "The YM2203 clock of your machine, in Hz")
        ->type_name("INT")
        ->check(kyrformats::targetClockText());
    // Through count() below, a --title given as an empty string still overrides the stream's
    // title.
    auto* titleOption = buildCommand->add_option("--title", title, "Title (one song only)");
    auto* authorOption = buildCommand->add_option("--author", author, "Author (one song only)");
    auto* commentOption = buildCommand->add_option("--comment", comment, "Comment (one song only)");
    auto* loopOption = buildCommand->add_option("--loop", loop, "Loop point at this stream frame (one song only)")
        ->transform(kyrformats::wholeNumber(0, std::numeric_limits<std::int64_t>::max(),
                                            "the loop frame must be a whole number from 0 on"));
    // Giving --no-loop together with --loop is a parse error.
    buildCommand->add_flag("--no-loop", build.options.overrides.noLoop, "No loop point (one song only)")
        ->excludes(loopOption);
    buildCommand->add_flag("--json", build.json, "Print the results as one JSON document, nothing else");
    buildCommand->add_flag("-q,--quiet", quiet, "No progress line");
    std::string reportDir;
    auto* reportOption = buildCommand->add_option("--report", reportDir,
                                                  "Also write DIR/index.html, an album page, and a picture (SVG) per song");

    std::vector<std::string> infoFiles;
    auto* infoCommand = app.add_subcommand("info", "What files are, by content, and their facts");
    infoCommand->add_option("files", infoFiles, "Files to describe")->required();
    std::string infoReportDir;
    bool infoForce = false;
    auto* infoReportOption = infoCommand->add_option(
        "--report", infoReportDir, "Also write DIR/index.html and a picture per module, with its stream or song among the files");
    infoCommand->add_flag("--force", infoForce, "Replace an existing report");

    // A word where the command belongs that is no command: name the closest.
    if (argc > 1 && argv[1][0] != '-') {
        // Before CLI11 parses, a first argument that does not start with '-' is taken as the
        // command word, so an unknown word gets this message rather than CLI11's.
        const std::string word = argv[1];
        std::string closest;
        std::size_t best = std::string::npos;
        for (const auto* command : app.get_subcommands({})) {
            const std::size_t distance = editDistance(word, command->get_name());
            // An exact name sets best to 0 without setting closest; no message follows and parsing
            // goes on.
            if (distance == 0) best = 0;
            if (distance < best) {
                best = distance;
                closest = command->get_name();
            }
        }
        if (best != 0) {
            std::cerr << "kyr: unknown command '" << word << "'";
            // Only a word within two edits gets a suggestion: "bild" is 1 from "build", so "kyr
            // build" is offered.
            if (best <= 2) std::cerr << "; did you mean 'kyr " << closest << "'?";
            std::cerr << " (commands: build, info; kyr --help tells more)\n";
            return kyrbuild::EXIT_USAGE;
        }
    }

    try {
        // CLI11 throws a ParseError for --help and --version as well, with exit code 0.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        // app.exit prints the help, the version or the error; a zero code stays 0 and every other
        // code becomes EXIT_USAGE.
        return e.get_exit_code() == 0 ? 0 : kyrbuild::EXIT_USAGE;
    }

    if (infoCommand->parsed()) {
        const int status = kyrbuild::runInfoCommand(infoFiles, std::cout, std::cerr);
        if (infoReportOption->count() == 0) return status;
        // Both calls return 0 or 1, so the max is 1 when either the description or the report
        // failed.
        return std::max(status, kyrbuild::writeInfoReport(infoFiles, infoReportDir, infoForce, std::cerr));
    }

    // Options left out stay unset in BuildOptions: outputs go beside each input, and no report is
    // written.
    if (outputOption->count() > 0) build.options.outputDir = outputDir;
    if (reportOption->count() > 0) build.options.reportDir = reportDir;
    // rekeySounding is true unless --no-rekey was given.
    build.options.keyRules = {*kyr::parsePartialKeys(partialKeys), !noRekey};
    if (titleOption->count() > 0) build.options.overrides.title = title;
    if (authorOption->count() > 0) build.options.overrides.author = author;
    if (commentOption->count() > 0) build.options.overrides.comment = comment;
    if (loopOption->count() > 0) build.options.overrides.loopFrame = loop;
    // The progress line needs standard error to be a terminal and no --quiet.
    build.progress = !quiet && ::isatty(STDERR_FILENO) == 1;
    build.terminalWidth = terminalColumns();
    // The signal handling is always asked for in kyr build, so an interrupted run waits until no
    // song is publishing.
    build.endOnSignals = true;
    return kyrbuild::runBuildCommand(build, std::cout, std::cerr);
}
