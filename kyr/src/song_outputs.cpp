#include "kyrbuild/song_outputs.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>

#include "kyr/file_io.hpp"
#include "kyr/version.hpp"

namespace kyrbuild {

namespace fs = std::filesystem;

namespace {

constexpr const char* RECORD_ATTRIBUTE = "user.kyr.build";
constexpr int GATE_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// The record an output carries; nothing when the file system keeps no
// records (then its time alone decides), "" when it keeps them but the file
// has none.
std::optional<std::string> recordOf(const fs::path& path) {
    errno = 0;
    const ssize_t size = ::getxattr(path.c_str(), RECORD_ATTRIBUTE, nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? std::nullopt : std::optional<std::string>(std::string());
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t read = ::getxattr(path.c_str(), RECORD_ATTRIBUTE, value.data(), value.size());
    value.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
    return value;
}

std::string existsText(const fs::path& path, const char* why) {
    return path.string() + " exists already" + why + " (--force replaces it)";
}

// What an output's record says of its bytes, behind the build's options, so
// that a file rewritten in place (which keeps its attributes) no longer
// passes for kyr build's own: "; N bytes; FNV-1a 64 X" (X in hex).
class OutputPrint {
public:
    void add(std::span<const std::uint8_t> bytes) {
        for (const std::uint8_t b : bytes) hash_ = (hash_ ^ b) * 0x100000001B3ULL;
        size_ += bytes.size();
    }
    std::string text() const {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash_));
        return "; " + std::to_string(size_) + " bytes; FNV-1a 64 " + hex;
    }

private:
    std::uint64_t hash_ = 0xCBF29CE484222325ULL;
    std::uint64_t size_ = 0;
};

// A record as written: the build's options, then the print of the bytes
// (a record of an earlier version, without a print, is all options).
struct RecordParts {
    std::string_view options;
    std::string_view print;
};

RecordParts splitRecord(std::string_view record) {
    const std::size_t hash = record.rfind("; FNV-1a 64 ");
    const std::size_t size = hash == std::string_view::npos || hash == 0 ? hash : record.rfind("; ", hash - 1);
    if (size == std::string_view::npos) return {record, {}};
    return {record.substr(0, size), record.substr(size)};
}

// The print of the file as it is now; nothing when it cannot be read.
std::optional<std::string> printOf(const fs::path& path) {
    kyr::InputFile file(path);
    OutputPrint print;
    std::vector<std::uint8_t> block(std::size_t{1} << 16);
    while (file.ok()) {
        const std::size_t got = file.read(block);
        print.add(std::span(block).first(got));
        if (got < block.size()) break;
    }
    if (!file.ok()) return std::nullopt;
    return print.text();
}

}  // namespace

PublicationGate::PublicationGate() : mutex_(std::make_shared<std::mutex>()) {}

std::unique_lock<std::mutex> PublicationGate::enter() { return std::unique_lock(*mutex_); }

void PublicationGate::endRunOnSignals() {
    sigset_t waited;
    sigemptyset(&waited);
    for (const int signal : GATE_SIGNALS) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaddset(&waited, signal);
    }
    ::pthread_sigmask(SIG_BLOCK, &waited, nullptr);
    std::thread([waited, mutex = mutex_] {
        int signal = 0;
        while (::sigwait(&waited, &signal) != 0) {
        }
        // Held until the end: no song starts publishing after this.
        mutex->lock();
        ::signal(signal, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        ::raise(signal);
    }).detach();
}

std::string buildRecord(const BuildOptions& options) {
    const SongOverrides& over = options.overrides;
    std::string record = "kyr " + std::string(kyr::projectVersion());
    record += options.best ? "; --best" : "";
    record += options.fmOnly ? "; --fm-only" : "";
    record += "; --partial-keys " + std::string(kyr::partialKeysWord(options.keyRules.partialKeys));
    record += options.keyRules.rekeySounding ? "" : "; --no-rekey";
    if (options.clock) record += "; --clock " + std::to_string(options.clock->hz());
    // Tag values end at a NUL in the stream, so one cannot run into the next.
    if (over.title) record += "; --title " + *over.title + '\0';
    if (over.author) record += "; --author " + *over.author + '\0';
    if (over.comment) record += "; --comment " + *over.comment + '\0';
    if (over.loopFrame) record += "; --loop " + std::to_string(*over.loopFrame);
    if (over.noLoop) record += "; --no-loop";
    return record;
}

ExistingOutputs findExistingOutputs(const SongPlan& plan, const std::string& record) {
    ExistingOutputs found;
    std::error_code ec;
    const auto inputTime = fs::last_write_time(plan.input, ec);
    for (const auto& output : plan.outputs) {
        std::error_code statusError;
        if (!fs::exists(fs::symlink_status(output.path, statusError))) {
            found.missing.push_back(output);
            continue;
        }
        if (found.blocker) continue;
        std::error_code timeError;
        const auto outputTime = fs::last_write_time(output.path, timeError);
        const auto madeWith = recordOf(output.path);
        const RecordParts parts = madeWith ? splitRecord(*madeWith) : RecordParts{};
        if (madeWith && madeWith->empty()) {
            found.blocker = existsText(output.path, "");
        } else if (ec || timeError || outputTime < inputTime) {
            found.blocker = existsText(output.path, ", older than its song");
        } else if (madeWith && parts.options != record) {
            found.blocker = existsText(output.path, ", made with other options");
        } else if (madeWith && printOf(output.path) != std::string(parts.print)) {
            found.blocker = existsText(output.path, ", changed since kyr build wrote it");
        }
    }
    return found;
}

std::optional<std::string> publishOutputs(const std::vector<OutputBytes>& files, bool replace,
                                          const std::string& record, PublicationGate& gate) {
    const auto held = gate.enter();
    // Folders made for these files, deepest last, to remove again on failure.
    std::vector<fs::path> madeFolders;
    auto undoFolders = [&] {
        for (auto it = madeFolders.rbegin(); it != madeFolders.rend(); ++it) {
            std::error_code ignored;
            fs::remove(*it, ignored);  // only an empty folder goes
        }
    };
    for (const auto& file : files) {
        std::vector<fs::path> missing;
        for (fs::path folder = file.path.parent_path(); !folder.empty(); folder = folder.parent_path()) {
            std::error_code ec;
            if (fs::exists(folder, ec)) break;
            missing.push_back(folder);
            if (folder == folder.parent_path()) break;
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            std::error_code ec;
            if (!fs::create_directory(*it, ec) && ec) {
                undoFolders();
                return "cannot make the folder '" + it->string() + "': " + ec.message();
            }
            madeFolders.push_back(*it);
        }
    }

    const kyr::ExistingTarget existing = replace ? kyr::ExistingTarget::replace : kyr::ExistingTarget::keep;
    std::vector<kyr::OutputFile> parts;
    parts.reserve(files.size());
    auto failureText = [](const kyr::FileFailure& failure) {
        return failure.error == kyr::FileError::targetExists ? existsText(failure.path, "") : kyr::describe(failure);
    };
    for (const auto& file : files) {
        parts.emplace_back(file.path, kyr::OutputSettings{.existing = existing});
        if (!parts.back().write(file.bytes)) {
            const std::string error = failureText(parts.back().failure());
            parts.clear();
            undoFolders();
            return error;
        }
    }
    std::size_t committed = 0;
    for (; committed < parts.size(); ++committed) {
        if (!parts[committed].commit()) break;
    }
    if (committed < parts.size()) {
        const std::string error = failureText(parts[committed].failure());
        for (std::size_t i = 0; i < committed; ++i) (void)kyr::removeFile(files[i].path);
        parts.clear();
        undoFolders();
        return error;
    }
    for (const auto& file : files) {
        // Where the file system keeps no records, the time alone tells a later run.
        OutputPrint print;
        print.add(file.bytes);
        const std::string value = record + print.text();
        ::setxattr(file.path.c_str(), RECORD_ATTRIBUTE, value.data(), value.size(), 0);
    }
    return std::nullopt;
}

}  // namespace kyrbuild
