// kyr: the front door.  `kyr build` turns songs into verified modules,
// `kyr info` tells what files hold.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <limits>
#include <thread>

#include "kyr/key_events.hpp"
#include "kyr/version.hpp"
#include "kyrbuild/commands.hpp"
#include "kyrconv/chip_clock.hpp"
#include "kyrformats/tool_command_line.hpp"

int main(int argc, char** argv) {
    CLI::App app{"kyr: Genesis FM music (VGM, VGZ, GYM) to modules for two YM2203 chips"};
    app.set_version_flag("--version", "kyr " + std::string(kyr::projectVersion()));
    app.require_subcommand(1);

    kyrbuild::BuildCommand build;
    std::string outputDir, title, author, comment;
    std::int64_t clock = 0, loop = 0;
    bool quiet = false;
    build.jobs = std::max(1U, std::thread::hardware_concurrency());
    auto* buildCommand = app.add_subcommand("build", "Songs (files, or folders searched recursively) to modules");
    buildCommand->add_option("inputs", build.inputs, "VGM, VGZ, GYM or KYR stream files, or folders")->required();
    auto* outputOption = buildCommand->add_option("-o,--output", outputDir, "Folder for the outputs (default: beside each input)");
    // Numbers are decimal: CLI11 alone would read "010" as octal.
    buildCommand->add_option("-j,--jobs", build.jobs, "Songs built at once (default: the number of cores)")
        ->transform(kyrformats::wholeNumber(1, 256, "the jobs must be a whole number from 1 to 256"));
    buildCommand->add_flag("--keep-stream", build.options.keepStream, "Also write NAME.kyr, the KYR stream");
    buildCommand->add_flag("--preview", build.options.preview, "Also write NAME.vgm, the module for two YM2203s");
    buildCommand->add_flag("--force", build.options.force, "Replace existing outputs");
    buildCommand->add_flag("--best", build.options.best, "Smallest channel code (slower); the same player replays it");
    std::string partialKeys = "off";
    buildCommand->add_option("--partial-keys", partialKeys,
                             "on: a key write for some operators only keys the whole channel on (default off: dropped)")
        ->check(CLI::IsMember({"on", "off"}));
    bool noRekey = false;
    buildCommand->add_flag("--no-rekey", noRekey, "No key-on for a channel already keyed on (the chip's way)");
    auto* clockOption = buildCommand->add_option("--clock", clock, "The YM2203 clock of your machine, in Hz")
        ->transform(kyrformats::wholeNumber(kyrconv::MIN_TARGET_CLOCK, kyrconv::MAX_TARGET_CLOCK,
                                            "the clock must be a whole number of Hz from " +
                                                std::to_string(kyrconv::MIN_TARGET_CLOCK) + " to " +
                                                std::to_string(kyrconv::MAX_TARGET_CLOCK)));
    auto* titleOption = buildCommand->add_option("--title", title, "Title (one song only)");
    auto* authorOption = buildCommand->add_option("--author", author, "Author (one song only)");
    auto* commentOption = buildCommand->add_option("--comment", comment, "Comment (one song only)");
    auto* loopOption = buildCommand->add_option("--loop", loop, "Loop point at this stream frame (one song only)")
        ->transform(kyrformats::wholeNumber(0, std::numeric_limits<std::int64_t>::max(),
                                            "the loop frame must be a whole number from 0 on"));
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

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return e.get_exit_code() == 0 ? 0 : kyrbuild::EXIT_USAGE;
    }

    if (infoCommand->parsed()) {
        const int status = kyrbuild::runInfoCommand(infoFiles, std::cout, std::cerr);
        if (infoReportOption->count() == 0) return status;
        return std::max(status, kyrbuild::writeInfoReport(infoFiles, infoReportDir, infoForce, std::cerr));
    }

    if (outputOption->count() > 0) build.options.outputDir = outputDir;
    if (reportOption->count() > 0) build.options.reportDir = reportDir;
    build.options.keyRules = {*kyr::parsePartialKeys(partialKeys), !noRekey};
    if (clockOption->count() > 0) build.options.clockHz = clock;
    if (titleOption->count() > 0) build.options.overrides.title = title;
    if (authorOption->count() > 0) build.options.overrides.author = author;
    if (commentOption->count() > 0) build.options.overrides.comment = comment;
    if (loopOption->count() > 0) build.options.overrides.loopFrame = loop;
    build.progress = !quiet && ::isatty(STDERR_FILENO) == 1;
    return kyrbuild::runBuildCommand(build, std::cout, std::cerr);
}
