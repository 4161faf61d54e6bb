#include "kyrbuild/commands.hpp"

#include <chrono>
#include <filesystem>
#include <ostream>

#include "kyrbuild/album_report.hpp"
#include "kyrbuild/info.hpp"
#include "kyrbuild/song_runner.hpp"

namespace kyrbuild {

namespace {

// How the build ran, for the album page.
OptionList optionList(const BuildCommand& command) {
    const BuildOptions& options = command.options;
    const auto yesNo = [](bool on) { return std::string(on ? "yes" : "no"); };
    OptionList list{
        {"inputs", ""},
        {"output folder", options.outputDir ? options.outputDir->string() : "beside each input"},
        {"jobs", std::to_string(command.jobs)},
        {"keep stream", yesNo(options.keepStream)},
        {"preview", yesNo(options.preview)},
        {"force", yesNo(options.force)},
        {"best", yesNo(options.best)},
        {"partial keys", options.keyRules.partialKeys == kyr::PartialKeys::keyedOn ? "on" : "off"},
        {"re-key sounding notes", yesNo(options.keyRules.rekeySounding)},
        {"clock", options.clockHz ? std::to_string(*options.clockHz) + " Hz" : "default"},
    };
    for (const auto& input : command.inputs) list[0].second += (list[0].second.empty() ? "" : " ") + input;
    const SongOverrides& over = options.overrides;
    if (over.title) list.emplace_back("title", *over.title);
    if (over.author) list.emplace_back("author", *over.author);
    if (over.comment) list.emplace_back("comment", *over.comment);
    if (over.loopFrame) list.emplace_back("loop", "frame " + std::to_string(*over.loopFrame));
    if (over.noLoop) list.emplace_back("loop", "none");
    return list;
}

}  // namespace

int runBuildCommand(const BuildCommand& command, std::ostream& out, std::ostream& err) {
    const auto start = std::chrono::steady_clock::now();
    const std::vector<SongPlan> plans = planSongs(command.inputs, command.options);
    const SongOverrides& over = command.options.overrides;
    const bool overrides = over.title || over.author || over.comment || over.loopFrame || over.noLoop;
    if (overrides && plans.size() != 1) {
        err << "kyr build: --title, --author, --comment, --loop and --no-loop apply to a single song; found "
            << plans.size() << "\n";
        return EXIT_USAGE;
    }
    if (plans.empty()) {
        err << "kyr build: no song found in " << command.inputs.size() << " input(s)\n";
        return EXIT_SOME_FAILED;
    }
    if (command.options.outputDir) {
        // A folder that cannot be made shows as each song's failure to write.
        std::error_code ignored;
        std::filesystem::create_directories(*command.options.outputDir, ignored);
    }
    std::vector<std::string> pictures;
    if (command.options.reportDir) {
        std::vector<std::string> stems;
        for (const auto& plan : plans) stems.push_back(plan.outputStem.filename().string());
        pictures = pictureNames(stems);
        if (!command.options.force) {
            const auto existing = existingReportFiles(*command.options.reportDir, pictures);
            if (!existing.empty()) {
                err << "kyr build: " << existing.front().string() << " exists already (--force replaces it)\n";
                return EXIT_SOME_FAILED;
            }
        }
    }
    std::vector<std::string> names;
    std::vector<std::uint64_t> weights;
    for (const auto& plan : plans) {
        names.push_back(plan.label);
        weights.push_back(plan.weight);
    }
    ProgressLine progress;
    if (command.progress) progress.out = &err;
    const auto reports = runSongs(
        plans.size(), command.jobs, [&](std::size_t index) { return buildSong(plans[index], command.options); }, names,
        progress, weights);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    if (command.json) {
        out << formatJson(reports, elapsed);
    } else {
        out << formatTable(reports, command.options.best);
    }
    out.flush();
    if (!out) {
        err << "kyr build: cannot write standard output\n";
        return EXIT_SOME_FAILED;
    }
    if (command.options.reportDir &&
        !writeAlbumReport(*command.options.reportDir, reports, pictures, optionList(command), err)) {
        return EXIT_SOME_FAILED;
    }
    for (const auto& report : reports) {
        if (!report.ok()) return EXIT_SOME_FAILED;
    }
    return EXIT_ALL_CONVERTED;
}

int runInfoCommand(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
    int status = 0;
    bool first = true;
    for (const auto& file : files) {
        const FileInfo info = describeFile(file);
        if (!first) out << "\n";
        first = false;
        out << info.text;
        if (!info.known) status = 1;
    }
    out.flush();
    if (!out) {
        err << "kyr info: cannot write standard output\n";
        return 1;
    }
    return status;
}

}  // namespace kyrbuild
