// Files for the programs' drivers: one size-capped whole-file reader, one
// input file read piece by piece, one output writer that never leaves a half
// file under the real name, and a private folder for a run's own files.
// Failures are FileFailure values (file_error.hpp); nothing here prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kyr/file_error.hpp"

namespace kyr {

inline constexpr std::string_view STANDARD_STREAM_NAME = "-";

// --- reading ---------------------------------------------------------------------------

struct FileRead {
    std::vector<std::uint8_t> bytes;
    FileFailure failure;
    bool ok() const { return failure.ok(); }
};

// The whole file, refused before reading when its size is known to pass
// `maxBytes`; an input without a size (pipe, device) is read only until it
// passes the limit.
FileRead readWholeFile(const std::filesystem::path& path, std::uint64_t maxBytes);

// The largest song file a program reads whole where it may be a VGM or VGZ
// (the format tools, kyr build and kyr info): a VGM may be much larger than
// the log and the stream made of it. kyrconv's and kyrpak's inputs have
// limits of their own.
inline constexpr std::uint64_t MAX_SONG_FILE_SIZE = std::uint64_t{512} << 20;

// An input read piece by piece; the first failure sticks and later reads
// return nothing.
class InputFile {
public:
    explicit InputFile(const std::filesystem::path& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const FileFailure& failure() const { return failure_; }
    bool ok() const { return failure_.ok(); }
    const std::string& path() const { return path_; }

    // Up to dst.size() bytes; fewer only at the end of the file or on failure.
    std::size_t read(std::span<std::uint8_t> dst);
    // The next byte, or -1 at the end of the file or on failure.
    int readByte();
    // True when no byte is left (or reading failed).
    bool atEnd();
    // Back to the first byte; false (and failure()) when the file cannot seek.
    bool rewind();
    // The size a regular file reports, or -1 for one without a size.
    std::int64_t size() const { return size_; }

private:
    void fail(FileError error, int systemError);

    std::string path_;
    std::FILE* file_ = nullptr;
    std::int64_t size_ = -1;
    FileFailure failure_;
};

// --- writing ---------------------------------------------------------------------------

// An output written whole or not at all.  A new name or an existing regular
// file is written as NAME.part beside it (NAME.XXXXXX.part when another run
// has a NAME.part there), flushed to the disk and renamed onto NAME by
// commit(), keeping the old file's permissions; a signal (see signal_cleanup.hpp) or a
// failure removes NAME.part, so the earlier NAME stays untouched.  An
// existing file that is not a regular file (a device, a FIFO) is written in
// place and never replaced; a symbolic link is followed.  A folder, or a
// regular file that may not be written, is refused.
//
// The first failure sticks: later writes do nothing and commit() fails.
// Every failure names the target, never NAME.part.
//
// A temporary output (a file the run removes before it ends) is not flushed
// to the disk: no crash can leave it for anyone.
enum class Durability { flushed, temporary };

// With ExistingTarget::keep the output only ever makes a new name: a target
// that exists (or appears while the output is written, from another run) is
// a targetExists failure and stays as it is.  The part file is created
// exclusively as for any output, so two runs never write into one part file.
enum class ExistingTarget { replace, keep };

struct OutputSettings {
    ExistingTarget existing = ExistingTarget::replace;
    Durability durability = Durability::flushed;
};

class OutputFile {
public:
    explicit OutputFile(const std::filesystem::path& target, OutputSettings settings = {});
    // Standard output as the output: written in place, committed by a flush.
    static OutputFile standardOutput();
    ~OutputFile();  // discards an output not committed
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const FileFailure& failure() const { return failure_; }
    bool ok() const { return failure_.ok(); }
    const std::string& path() const { return targetName_; }

    bool write(std::span<const std::uint8_t> bytes);
    // Closes and puts the output in place; false (and failure()) when that fails.
    bool commit();
    // Removes NAME.part (nothing for an output written in place).
    void discard();

private:
    OutputFile() = default;
    void fail(FileError error, int systemError);
    bool createPart();
    void closeFile();

    std::string targetName_;          // as given, for messages
    std::filesystem::path target_;    // where the output ends up (links followed)
    std::filesystem::path partPath_;  // empty when written in place
    int fd_ = -1;
    bool ownsDescriptor_ = true;
    bool flushToDisk_ = true;
    bool done_ = false;
    int cleanupSlot_ = -1;
    bool keepExisting_ = false;
    FileFailure failure_;
};

// Writes `bytes` as the whole of `target` through an OutputFile.
FileFailure writeWholeFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                           OutputSettings settings = {});

FileFailure removeFile(const std::filesystem::path& path);

// Flushes standard output (std::cout and stdio); a failure now or earlier
// (a full disk, a closed pipe with SIGPIPE ignored) is standardOutputFailed.
FileFailure flushStandardOutput();

// --- a run's private folder ------------------------------------------------------------

// A folder made for one run (mkdtemp) for files that only the run uses.
// The files it may hold are named up front; they and the folder are removed
// when the object goes, and by the signal cleanup if a signal ends the run.
class TemporaryFolder {
public:
    // In `preferred`, or when that folder cannot take it, in $TMPDIR (or /tmp).
    // The folder is named `prefix` followed by six random characters.
    TemporaryFolder(const std::filesystem::path& preferred, std::string_view prefix,
                    std::vector<std::string> fileNames);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const FileFailure& failure() const { return failure_; }
    bool ok() const { return failure_.ok(); }
    const std::filesystem::path& path() const { return path_; }
    // One of the names given to the constructor, inside the folder.
    std::filesystem::path file(std::string_view name) const;

private:
    std::filesystem::path path_;
    std::vector<std::string> fileNames_;
    std::vector<int> cleanupSlots_;
    FileFailure failure_;
};

}  // namespace kyr
