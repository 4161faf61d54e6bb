/*
 * Runs the build and info commands. runBuildCommand plans the songs and checks run-wide conditions
 * first: overrides need exactly one song, the output folder must be usable, and report files must
 * not already exist. Only then does it give each song to runSongs with buildSong. It prints a
 * table or JSON, writes the album report last, and returns a usage status, a some-failed status,
 * or the all-converted status. runInfoCommand describes each file in turn.
 */
#include "kyrbuild/commands.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>

#include "kyrbuild/album_report.hpp"
#include "kyrbuild/info.hpp"
#include "kyrbuild/song_outputs.hpp"
#include "kyrbuild/song_runner.hpp"

namespace kyrbuild {

namespace {

// The output folder, made when missing and checked for writing, before any
// song is built: its fault is the run's, not each song's.  Returns the exit
// status to stop with, or nothing.
std::optional<int> prepareOutputFolder(const std::filesystem::path& folder, std::ostream& err) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A status error leaves the status as not existing, so creating the folder is tried and
    // reports the real error.
    const auto status = fs::status(folder, ec);
    if (fs::exists(status) && !fs::is_directory(status)) {
        err << "kyr build: -o " << folder.string() << " is a file, not a folder\n";
        return EXIT_USAGE;
    }
    if (!fs::exists(status)) {
        fs::create_directories(folder, ec);
        if (ec) {
            err << "kyr build: cannot make the output folder '" << folder.string() << "': " << ec.message() << "\n";
            return EXIT_SOME_FAILED;
        }
    }
    // errno is cleared so that strerror reports access's own failure.
    errno = 0;
    // Write permission is needed to create files and execute permission to reach them. Both are
    // checked once, before any song is built.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        err << "kyr build: cannot write into the output folder '" << folder.string() << "': " << std::strerror(errno)
            << "\n";
        return EXIT_SOME_FAILED;
    }
    return std::nullopt;
}

// The name a song's picture starts from: its module's, without the extension.
std::string pictureStem(const SongPlan& song) {
    for (const auto& output : song.outputs) {
        // The module path is the input's stem plus ".kyc", so "a.b.vgm" gives the picture stem
        // "a.b".
        if (output.kind == OutputKind::module) return output.path.stem().string();
    }
    // Without a module output the label's stem is used instead.
    return std::filesystem::path(song.label).stem().string();
}

// How the build ran, for the album page.
OptionList optionList(const BuildCommand& command) {
    const BuildOptions& options = command.options;
    const auto yesNo = [](bool on) { return std::string(on ? "yes" : "no"); };
    // "inputs" must stay the first entry, because the loop below fills list[0].
    OptionList list{
        {"inputs", ""},
        {"output folder", options.outputDir ? options.outputDir->string() : "beside each input"},
        {"jobs", std::to_string(command.jobs)},
        {"keep stream", yesNo(options.keepStream)},
        {"preview", yesNo(options.preview)},
        {"force", yesNo(options.force)},
        {"best", yesNo(options.best)},
        {"partial keys", std::string(kyr::partialKeysWord(options.keyRules.partialKeys))},
        {"re-key sounding notes", yesNo(options.keyRules.rekeySounding)},
        {"clock", options.clock ? std::to_string(options.clock->hz()) + " Hz" : "default"},
    };
    // Inputs are joined with single spaces, for example "x.vgm songs/".
    for (const auto& input : command.inputs) list[0].second += (list[0].second.empty() ? "" : " ") + input;
    const SongOverrides& over = options.overrides;
    if (over.title) list.emplace_back("title", *over.title);
    if (over.author) list.emplace_back("author", *over.author);
    if (over.comment) list.emplace_back("comment", *over.comment);
    if (over.loopFrame) list.emplace_back("loop", "frame " + std::to_string(*over.loopFrame));
    // When both --loop and --no-loop are set, two "loop" entries are listed.
    if (over.noLoop) list.emplace_back("loop", "none");
    return list;
}

}  // namespace

int runBuildCommand(const BuildCommand& command, std::ostream& out, std::ostream& err) {
    const auto start = std::chrono::steady_clock::now();
    PublicationGate gate;
    if (command.endOnSignals) gate.endRunOnSignals();
    const BuildPlan plan = planSongs(command.inputs, command.options);
    // A run that finds no songs also fails here with a usage status when overrides are given,
    // before the empty-plan check below.
    if (command.options.overrides.any() && plan.songs.size() != 1) {
        err << "kyr build: --title, --author, --comment, --loop and --no-loop apply to a single song; found "
            << plan.songs.size() << "\n";
        return EXIT_USAGE;
    }
    if (plan.songs.empty()) {
        err << "kyr build: no song found in " << command.inputs.size() << " input(s)";
        if (!plan.passedOver.empty()) err << " (" << plan.passedOver.size() << " files that are not songs)";
        err << "\n";
        return EXIT_SOME_FAILED;
    }
    if (command.options.outputDir) {
        // A bad output folder stops the whole run with the status prepareOutputFolder chose.
        if (const auto stop = prepareOutputFolder(*command.options.outputDir, err)) return *stop;
    }
    std::vector<std::string> pictures;
    if (command.options.reportDir) {
        std::vector<std::string> stems;
        for (const auto& song : plan.songs) stems.push_back(pictureStem(song));
        pictures = pictureNames(stems);
        // Checking before the build means an existing report file stops the run before any song is
        // written; --force skips the check.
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
    for (const auto& song : plan.songs) {
        names.push_back(song.label);
        weights.push_back(song.weight);
    }
    ProgressLine progress;
    if (command.progress) progress.out = &err;
    progress.width = command.terminalWidth;
    // Each song's weight goes to runSongs with the progress line. The returned reports are in plan
    // order, which is the order the picture names use.
    const auto reports = runSongs(
        plan.songs.size(), command.jobs,
        [&](std::size_t index) { return buildSong(plan.songs[index], command.options, gate); }, names, progress,
        weights);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    if (command.json) {
        out << formatJson(reports, plan.passedOver, elapsed);
    } else {
        out << formatTable(reports, plan.passedOver, command.options.best);
    }
    out.flush();
    // The flush comes first so that a failed write to standard output shows in the stream's state.
    if (!out) {
        err << "kyr build: cannot write standard output\n";
        return EXIT_SOME_FAILED;
    }
    // The album report is written even when some songs failed. A failure to write it gives the
    // some-failed status.
    if (command.options.reportDir &&
        !writeAlbumReport(*command.options.reportDir, reports, pictures, optionList(command), err)) {
        return EXIT_SOME_FAILED;
    }
    // One failed song is enough to make the run's status some-failed.
    for (const auto& report : reports) {
        if (!report.ok()) return EXIT_SOME_FAILED;
    }
    return EXIT_ALL_CONVERTED;
}

// Every file is described even after one is not recognised. Such a file makes the status 1, and a
// blank line separates each description from the next.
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
