#include "kyr/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string_view>

#include "kyr/signal_cleanup.hpp"

namespace kyr {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t READ_CHUNK = std::size_t{1} << 16;

// errno after a failed call, never 0: a report must name some system error.
int lastError() { return errno != 0 ? errno : EIO; }

}  // namespace

// --- reading ---------------------------------------------------------------------------

InputFile::InputFile(const fs::path& path) : path_(path.string()) {
    errno = 0;
    file_ = std::fopen(path_.c_str(), "rb");
    if (file_ == nullptr) {
        fail(FileError::cannotOpen, lastError());
        return;
    }
    struct stat info {};
    if (::fstat(::fileno(file_), &info) != 0) {
        fail(FileError::cannotRead, lastError());
    } else if (S_ISDIR(info.st_mode)) {
        fail(FileError::isFolder, EISDIR);
    } else if (S_ISREG(info.st_mode)) {
        size_ = static_cast<std::int64_t>(info.st_size);
    }
}

InputFile::~InputFile() {
    if (file_ != nullptr) std::fclose(file_);
}

void InputFile::fail(FileError error, int systemError) {
    if (failure_.ok()) failure_ = {error, path_, systemError};
}

std::size_t InputFile::read(std::span<std::uint8_t> dst) {
    if (!ok() || dst.empty()) return 0;
    errno = 0;
    const std::size_t count = std::fread(dst.data(), 1, dst.size(), file_);
    if (count < dst.size() && std::ferror(file_)) fail(FileError::cannotRead, lastError());
    return count;
}

int InputFile::readByte() {
    if (!ok()) return -1;
    errno = 0;
    const int c = std::fgetc(file_);
    if (c == EOF) {
        if (std::ferror(file_)) fail(FileError::cannotRead, lastError());
        return -1;
    }
    return c;
}

bool InputFile::atEnd() {
    const int c = readByte();
    if (c < 0) return true;
    std::ungetc(c, file_);
    return false;
}

bool InputFile::rewind() {
    if (!ok()) return false;
    errno = 0;
    if (std::fseek(file_, 0, SEEK_SET) != 0) fail(FileError::cannotRead, lastError());
    return ok();
}

FileRead readWholeFile(const fs::path& path, std::uint64_t maxBytes) {
    FileRead result;
    InputFile input(path);
    auto tooLarge = [&](std::uint64_t size) {
        result.bytes.clear();
        result.bytes.shrink_to_fit();
        result.failure = {FileError::tooLarge, input.path(), 0, maxBytes, size};
        return std::move(result);
    };
    if (!input.ok()) {
        result.failure = input.failure();
        return result;
    }
    // A size, when there is one, refuses a huge input before reading it;
    // reading then goes on to the end whatever the size said.
    if (input.size() > 0) {
        const auto size = static_cast<std::uint64_t>(input.size());
        if (size > maxBytes) return tooLarge(size);
        result.bytes.reserve(static_cast<std::size_t>(input.size()));
    }
    for (;;) {
        const std::size_t have = result.bytes.size();
        result.bytes.resize(have + READ_CHUNK);
        const std::size_t got = input.read(std::span(result.bytes).subspan(have));
        result.bytes.resize(have + got);
        if (!input.ok()) {
            result.bytes.clear();
            result.failure = input.failure();
            return result;
        }
        if (result.bytes.size() > maxBytes) return tooLarge(0);
        if (got < READ_CHUNK) break;
    }
    return result;
}

// --- writing ---------------------------------------------------------------------------

namespace {

// Puts `part` in place as `target` unless `target` exists: one no-replace
// rename, or where the file system has none, a hard link and an unlink.
int renameWithoutReplacing(const fs::path& part, const fs::path& target) {
    errno = 0;
    if (::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return lastError();
    errno = 0;
    if (::link(part.c_str(), target.c_str()) != 0) return lastError();
    ::unlink(part.c_str());
    return 0;
}

}  // namespace

OutputFile::OutputFile(const fs::path& target, OutputSettings settings)
    : targetName_(target.string()),
      target_(target),
      flushToDisk_(settings.durability == Durability::flushed),
      keepExisting_(settings.existing == ExistingTarget::keep) {
    struct stat info {};
    if (keepExisting_) {
        errno = 0;
        if (::lstat(target_.c_str(), &info) == 0) {
            fail(FileError::targetExists, EEXIST);
            return;
        }
        if (errno != ENOENT) {
            fail(FileError::cannotCreate, lastError());
            return;
        }
        createPart();
        return;
    }
    // A link is followed: the file it names is the one replaced.
    if (::lstat(target_.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        errno = 0;
        if (::stat(target_.c_str(), &info) != 0) {
            fail(FileError::cannotCreate, lastError());
            return;
        }
        std::error_code ec;
        target_ = fs::canonical(target, ec);
        if (ec) {
            fail(FileError::cannotCreate, ec.value());
            return;
        }
    }
    errno = 0;
    bool keepMode = false;
    if (::stat(target_.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            fail(FileError::cannotCreate, EISDIR);
            return;
        }
        if (!S_ISREG(info.st_mode)) {
            // A device or a FIFO: written in place, never replaced by a file.
            fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd_ < 0) fail(FileError::cannotCreate, lastError());
            return;
        }
        // A file that may not be written is not replaced either.
        if (::access(target_.c_str(), W_OK) != 0) {
            fail(FileError::cannotCreate, lastError());
            return;
        }
        keepMode = true;
    } else if (errno != ENOENT) {
        fail(FileError::cannotCreate, lastError());
        return;
    }
    if (!createPart()) return;
    if (keepMode) ::fchmod(fd_, info.st_mode & 07777);
}

namespace {

// Six characters for a part name of this run's own, from the system's random source.
std::string randomTag() {
    static constexpr std::string_view LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device source;
    std::string tag;
    for (int i = 0; i < 6; ++i) tag += LETTERS[source() % LETTERS.size()];
    return tag;
}

}  // namespace

// NAME.part, or NAME.XXXXXX.part when a NAME.part is there already (another
// run writing the same target, or one that was killed): each run writes a
// part of its own and never opens one it did not create.  Signals wait until
// the part is registered, so the cleanup removes it and nothing else.
bool OutputFile::createPart() {
    constexpr int PART_FLAGS = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    constexpr int RANDOM_NAME_TRIES = 100;
    const CleanupSignalsHeld held;
    fs::path part = target_;
    part += ".part";
    errno = 0;
    fd_ = ::open(part.c_str(), PART_FLAGS, 0666);
    for (int i = 0; fd_ < 0 && errno == EEXIST && i < RANDOM_NAME_TRIES; ++i) {
        part = target_;
        part += "." + randomTag() + ".part";
        errno = 0;
        fd_ = ::open(part.c_str(), PART_FLAGS, 0666);
    }
    if (fd_ < 0) {
        fail(FileError::cannotCreate, lastError());
        return false;
    }
    partPath_ = part;
    cleanupSlot_ = registerCleanup(partPath_, CleanupKind::file);
    return true;
}

OutputFile OutputFile::standardOutput() {
    OutputFile out;
    out.targetName_ = std::string(STANDARD_STREAM_NAME);
    out.fd_ = STDOUT_FILENO;
    out.ownsDescriptor_ = false;
    // Text printed through stdio before must come first.
    if (std::fflush(stdout) != 0) out.fail(FileError::standardOutputFailed, lastError());
    return out;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : targetName_(std::move(other.targetName_)),
      target_(std::move(other.target_)),
      partPath_(std::move(other.partPath_)),
      fd_(other.fd_),
      ownsDescriptor_(other.ownsDescriptor_),
      flushToDisk_(other.flushToDisk_),
      done_(other.done_),
      cleanupSlot_(other.cleanupSlot_),
      keepExisting_(other.keepExisting_),
      failure_(std::move(other.failure_)) {
    other.fd_ = -1;
    other.partPath_.clear();
    other.cleanupSlot_ = -1;
    other.done_ = true;
}

OutputFile::~OutputFile() {
    if (!done_) discard();
}

void OutputFile::fail(FileError error, int systemError) {
    if (!failure_.ok()) return;
    if (!ownsDescriptor_) error = FileError::standardOutputFailed;
    failure_ = {error, ownsDescriptor_ ? targetName_ : std::string(), systemError};
}

void OutputFile::closeFile() {
    if (fd_ >= 0 && ownsDescriptor_) {
        if (::close(fd_) != 0) fail(FileError::cannotWrite, lastError());
    }
    fd_ = -1;
}

bool OutputFile::write(std::span<const std::uint8_t> bytes) {
    if (!ok() || done_ || fd_ < 0) return false;
    while (!bytes.empty()) {
        errno = 0;
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            fail(FileError::cannotWrite, lastError());
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

namespace {

void syncFolderOf(const fs::path& file) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

bool OutputFile::commit() {
    if (done_) return ok();
    // On the disk before it takes the name: a crash after the rename finds
    // the complete new file, never an empty one.
    if (ok() && flushToDisk_ && !partPath_.empty() && ::fsync(fd_) != 0) fail(FileError::cannotWrite, lastError());
    closeFile();
    if (ok() && !partPath_.empty()) {
        if (keepExisting_) {
            const int error = renameWithoutReplacing(partPath_, target_);
            if (error == EEXIST) fail(FileError::targetExists, error);
            else if (error != 0) fail(FileError::cannotCreate, error);
        } else {
            errno = 0;
            if (::rename(partPath_.c_str(), target_.c_str()) != 0) fail(FileError::cannotReplace, lastError());
        }
    }
    if (!ok()) {
        discard();
        return false;
    }
    // The new name on the disk too: the folder's entry is its own write.
    // A file system that cannot sync a folder (EINVAL) has nothing to sync.
    if (flushToDisk_ && !partPath_.empty()) syncFolderOf(target_);
    unregisterCleanup(cleanupSlot_);
    cleanupSlot_ = -1;
    partPath_.clear();
    done_ = true;
    return true;
}

void OutputFile::discard() {
    if (fd_ >= 0 && ownsDescriptor_) ::close(fd_);
    fd_ = -1;
    if (!partPath_.empty()) ::unlink(partPath_.c_str());
    unregisterCleanup(cleanupSlot_);
    cleanupSlot_ = -1;
    partPath_.clear();
    done_ = true;
}

FileFailure writeWholeFile(const fs::path& target, std::span<const std::uint8_t> bytes, OutputSettings settings) {
    OutputFile out(target, settings);
    out.write(bytes);
    out.commit();
    return out.failure();
}

FileFailure removeFile(const fs::path& path) {
    errno = 0;
    if (::unlink(path.c_str()) != 0) return {FileError::cannotDelete, path.string(), lastError()};
    return {};
}

FileFailure flushStandardOutput() {
    errno = 0;
    const bool flushed = std::cout.flush().good() && std::fflush(stdout) == 0;
    const int error = lastError();
    if (flushed && std::ferror(stdout) == 0) return {};
    return {FileError::standardOutputFailed, "", error};
}

// --- a run's private folder ------------------------------------------------------------

namespace {

fs::path systemTemporaryFolder() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? fs::path(dir) : fs::path("/tmp");
}

}  // namespace

TemporaryFolder::TemporaryFolder(const fs::path& preferred, std::string_view prefix, std::vector<std::string> fileNames)
    : fileNames_(std::move(fileNames)) {
    const CleanupSignalsHeld held;  // no moment between mkdtemp and registering the folder
    int firstError = 0;
    for (const fs::path& parent : {preferred.empty() ? fs::path(".") : preferred, systemTemporaryFolder()}) {
        std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
        errno = 0;
        if (::mkdtemp(pattern.data()) != nullptr) {
            std::error_code ec;
            path_ = fs::absolute(pattern, ec);
            if (ec) path_ = pattern;
            break;
        }
        if (firstError == 0) firstError = lastError();
    }
    if (path_.empty()) {
        failure_ = {FileError::cannotMakeFolder, preferred.string(), firstError};
        return;
    }
    cleanupSlots_.push_back(registerCleanup(path_, CleanupKind::folder));
    for (const std::string& name : fileNames_) {
        cleanupSlots_.push_back(registerCleanup(path_ / name, CleanupKind::file));
    }
}

TemporaryFolder::~TemporaryFolder() {
    if (path_.empty()) return;
    for (const std::string& name : fileNames_) {
        ::unlink((path_ / name).c_str());
        ::unlink((path_ / (name + ".part")).c_str());
    }
    ::rmdir(path_.c_str());
    for (const int slot : cleanupSlots_) unregisterCleanup(slot);
}

fs::path TemporaryFolder::file(std::string_view name) const { return path_ / name; }

}  // namespace kyr
