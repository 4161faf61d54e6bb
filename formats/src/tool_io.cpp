/*
 * Shared plumbing for the command-line tools. It compares and renames paths, prints errors
 * prefixed by the program name and returns the matching exit status, and reads an input file only
 * if it is of an expected kind. It also writes output and refuses to replace an existing file of
 * another kind. writeToolOutput writes, prints the summary and flushes standard output before it
 * commits the file, so a failure at any earlier step returns before the commit.
 */
#include "kyrformats/tool_io.hpp"

#include <algorithm>

#include <unistd.h>

#include <iostream>

#include "kyr/file_io.hpp"

namespace kyrformats {

namespace fs = std::filesystem;

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // When both paths exist, equivalent compares the actual files, so two spellings of one file
    // match. Otherwise the normalized absolute paths are compared. Errors land in ec instead of
    // throwing.
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
    return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal();
}

fs::path replaceExtension(const fs::path& input, std::string_view extension) {
    fs::path out = input;
    // std::filesystem adds a dot when the extension lacks one, so "song.vgm" with "kyr" becomes
    // "song.kyr".
    out.replace_extension(fs::path(std::string(extension)));
    return out;
}

int ToolMessages::usageError(const std::string& message) const {
    // The full usage text follows the message after a blank line.
    std::cerr << program_ << ": " << message << "\n\n" << usage_;
    return EXIT_USAGE;
}

int ToolMessages::fail(int status, const std::string& message) const {
    std::cerr << program_ << ": " << message << "\n";
    return status;
}

ToolInput readToolInput(const ToolMessages& tool, const fs::path& input, kyr::Expected expected) {
    ToolInput result;
    // Files above MAX_SONG_FILE_SIZE fail here rather than being read.
    kyr::FileRead read = kyr::readWholeFile(input, kyr::MAX_SONG_FILE_SIZE);
    if (!read.ok()) {
        result.status = tool.fail(EXIT_BAD_INPUT, kyr::describe(read.failure));
        return result;
    }
    const kyr::InputKind kind = kyr::detectInputKind(read.bytes);
    // The kind is judged from the bytes, and only after the whole file has been read.
    if (!kyr::accepts(expected, kind)) {
        result.status = tool.fail(EXIT_BAD_INPUT, kyr::refusalMessage(input.string(), kind, expected));
        return result;
    }
    result.bytes = std::move(read.bytes);
    return result;
}

int writeToolOutput(const ToolMessages& tool, const std::string& output, std::span<const std::uint8_t> bytes,
                    const std::function<void(std::ostream&)>& printSummary) {
    // When the data itself goes to standard output, the summary goes to standard error so the two
    // do not mix.
    const bool toStandardOutput = output == kyr::STANDARD_STREAM_NAME;
    kyr::OutputFile out = toStandardOutput ? kyr::OutputFile::standardOutput() : kyr::OutputFile(output);
    out.write(bytes);
    if (!out.ok()) return tool.fail(EXIT_BAD_OUTPUT, kyr::describe(out.failure()));
    printSummary(toStandardOutput ? std::cerr : std::cout);
    if (!toStandardOutput) {
        // The summary went to standard output here, so that stream is flushed first; if the flush
        // fails, the output file is never committed.
        if (const kyr::FileFailure failure = kyr::flushStandardOutput(); !failure.ok()) {
            return tool.fail(EXIT_BAD_OUTPUT, kyr::describe(failure) + "; " + output + " not written");
        }
    }
    if (!out.commit()) return tool.fail(EXIT_BAD_OUTPUT, kyr::describe(out.failure()));
    return 0;
}

int finishStandardOutput(const ToolMessages& tool, int status) {
    const kyr::FileFailure failure = kyr::flushStandardOutput();
    // An earlier nonzero status is kept as it is; a failed flush only turns success into
    // EXIT_BAD_OUTPUT.
    if (failure.ok() || status != 0) return status;
    return tool.fail(EXIT_BAD_OUTPUT, kyr::describe(failure));
}

std::optional<int> refuseOtherKind(const ToolMessages& tool, const std::string& output,
                                   std::initializer_list<kyr::InputKind> writes, bool force,
                                   std::string_view writtenName) {
    std::error_code ec;
    // No check is made when forced, when writing to standard output, or when no regular file is
    // there yet.
    if (force || output == kyr::STANDARD_STREAM_NAME || !std::filesystem::is_regular_file(output, ec)) return std::nullopt;
    // Enough to tell a stream without header by its items.
    std::vector<std::uint8_t> head(std::size_t{1} << 16);
    kyr::InputFile file(output);
    // The buffer shrinks to the bytes actually read, so a short file is judged only by its own
    // bytes.
    head.resize(file.read(head));
    const kyr::InputKind kind = kyr::detectInputKind(head);
    // An empty file, or one already of a kind this tool writes, may be replaced.
    if (kind == kyr::InputKind::empty || std::find(writes.begin(), writes.end(), kind) != writes.end()) {
        return std::nullopt;
    }
    // Without a given name, the first kind in writes names the output.
    if (writtenName.empty()) writtenName = kyr::inputKindName(*writes.begin());
    return tool.fail(EXIT_BAD_OUTPUT, output + " is " + std::string(kyr::inputKindName(kind)) + ", not " +
                                          std::string(writtenName) + ": not replaced (--force replaces it)");
}

bool isTerminalOutput(const std::string& output) {
    // True only when standard output itself is the target and is a terminal.
    return output == kyr::STANDARD_STREAM_NAME && ::isatty(STDOUT_FILENO) == 1;
}

}  // namespace kyrformats
