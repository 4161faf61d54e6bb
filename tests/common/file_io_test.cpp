// The file module: the capped reader and its failures, the output writer that
// puts a file in place only when it is complete, the run's private folder and
// the cleanup when a signal ends the program.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kyr/file_io.hpp"
#include "kyr/signal_cleanup.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using kyr::FileError;
using kyrtest::Bytes;
using kyrtest::ScratchDir;

namespace {

bool runningAsRoot() { return ::geteuid() == 0; }

// --- reading ---------------------------------------------------------------------------

struct ReadCase {
    const char* name;
    // Prepares `dir`; returns the path to read, or nothing when the case cannot be made here.
    std::function<std::optional<fs::path>(const fs::path& dir)> setup;
    std::uint64_t limit;
    FileError error;
    int systemError;     // for failures with a system error
    std::uint64_t size;  // bytes read, or for tooLarge the size reported
};

class WholeFileReader : public testing::TestWithParam<ReadCase> {};

TEST_P(WholeFileReader, ReadsOrSaysWhatFailed) {
    const auto& c = GetParam();
    const ScratchDir dir;
    const auto path = c.setup(dir.path());
    if (!path) GTEST_SKIP() << "case cannot be made here";
    const kyr::FileRead read = kyr::readWholeFile(*path, c.limit);
    EXPECT_EQ(read.failure.error, c.error) << kyr::describe(read.failure);
    if (c.error == FileError::none) {
        EXPECT_EQ(read.bytes, kyrtest::readFile(*path));
        EXPECT_EQ(read.bytes.size(), c.size);
        return;
    }
    EXPECT_TRUE(read.bytes.empty());
    EXPECT_EQ(read.failure.path, path->string());
    EXPECT_EQ(read.failure.systemError, c.systemError);
    if (c.error == FileError::tooLarge) {
        EXPECT_EQ(read.failure.size, c.size);
        EXPECT_EQ(read.failure.limit, c.limit);
    }
}

std::function<std::optional<fs::path>(const fs::path&)> fileOf(std::size_t size) {
    return [size](const fs::path& dir) -> std::optional<fs::path> {
        kyrtest::writeFile(dir / "f", Bytes(size, 0x5A));
        return dir / "f";
    };
}

std::function<std::optional<fs::path>(const fs::path&)> existing(const char* path) {
    return [path](const fs::path&) -> std::optional<fs::path> {
        if (!fs::exists(path)) return std::nullopt;
        return fs::path(path);
    };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WholeFileReader,
    testing::Values(ReadCase{"empty", fileOf(0), 10, FileError::none, 0, 0},
                    // More than one read chunk, exactly the limit.
                    ReadCase{"exactly_the_limit", fileOf(200000), 200000, FileError::none, 0, 200000},
                    ReadCase{"one_byte_over_the_limit", fileOf(200001), 200000, FileError::tooLarge, 0, 200001},
                    // Sparse: refused by its size, without reading.
                    ReadCase{"far_too_large",
                             [](const fs::path& dir) -> std::optional<fs::path> {
                                 kyrtest::writeFile(dir / "huge", {});
                                 fs::resize_file(dir / "huge", std::uintmax_t{1} << 40);
                                 return dir / "huge";
                             },
                             1000, FileError::tooLarge, 0, std::uint64_t{1} << 40},
                    // No size: read until it passes the limit.
                    ReadCase{"endless_device", existing("/dev/zero"), 100000, FileError::tooLarge, 0, 0},
                    ReadCase{"missing", [](const fs::path& dir) { return std::optional(dir / "none"); }, 10,
                             FileError::cannotOpen, ENOENT, 0},
                    ReadCase{"folder", [](const fs::path& dir) { return std::optional(dir); }, 10, FileError::isFolder,
                             EISDIR, 0},
                    ReadCase{"no_permission",
                             [](const fs::path& dir) -> std::optional<fs::path> {
                                 if (runningAsRoot()) return std::nullopt;  // root reads it anyway
                                 kyrtest::writeFile(dir / "locked", {1});
                                 fs::permissions(dir / "locked", fs::perms::none);
                                 return dir / "locked";
                             },
                             10, FileError::cannotOpen, EACCES, 0},
                    // Opens, then fails to read: the process's memory from address 0.
                    ReadCase{"read_fails", existing("/proc/self/mem"), 10, FileError::cannotRead, EIO, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileFailure, DescribesTheFileAndTheSystemError) {
    EXPECT_EQ(kyr::describe({FileError::cannotOpen, "song.gym", ENOENT}),
              "cannot open 'song.gym': No such file or directory");
    EXPECT_EQ(kyr::describe({FileError::tooLarge, "big", 0, 100, 250}),
              "file too large 'big': 250 bytes, more than the limit of 100 bytes");
    EXPECT_EQ(kyr::describe({FileError::tooLarge, "/dev/zero", 0, 100, 0}),
              "file too large '/dev/zero': more than the limit of 100 bytes");
    EXPECT_EQ(kyr::describe({FileError::standardOutputFailed, "", ENOSPC}),
              "cannot write standard output: No space left on device");
}

// --- writing ---------------------------------------------------------------------------

// Until commit the target keeps its old bytes and the new ones are in NAME.part.
TEST(OutputFile, ReplacesTheTargetOnlyWhenCommitted) {
    const ScratchDir dir;
    const fs::path target = dir / "song.kyc";
    kyrtest::writeFile(target, {1, 2, 3});
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    {
        kyr::OutputFile out(target);
        ASSERT_TRUE(out.ok()) << kyr::describe(out.failure());
        EXPECT_TRUE(out.write(Bytes(5000, 7)));
        EXPECT_EQ(kyrtest::readFile(target), (Bytes{1, 2, 3}));
        EXPECT_EQ(kyrtest::readFile(dir / "song.kyc.part").size(), 5000u);
        ASSERT_TRUE(out.commit());
    }
    EXPECT_EQ(kyrtest::readFile(target), Bytes(5000, 7));
    EXPECT_FALSE(fs::exists(dir / "song.kyc.part"));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << "the replaced file's permissions are kept";

    // Dropped without commit: the old file stays, the part goes.
    {
        kyr::OutputFile out(target);
        out.write(Bytes(10, 9));
    }
    EXPECT_EQ(kyrtest::readFile(target), Bytes(5000, 7));
    EXPECT_FALSE(fs::exists(dir / "song.kyc.part"));
}

// Two writers of one target (two runs, or a part left by a killed one) each
// write a part of their own; neither fails or touches the other's.
TEST(OutputFile, WritersOfOneTargetUseDistinctParts) {
    const ScratchDir dir;
    const fs::path target = dir / "out.kyr";
    kyr::OutputFile first(target);
    kyr::OutputFile second(target);
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_TRUE(first.write(Bytes(3, 1)));
    EXPECT_TRUE(second.write(Bytes(4, 2)));
    EXPECT_TRUE(second.commit()) << kyr::describe(second.failure());
    EXPECT_EQ(kyrtest::readFile(target), Bytes(4, 2));
    EXPECT_TRUE(first.commit()) << kyr::describe(first.failure());
    EXPECT_EQ(kyrtest::readFile(target), Bytes(3, 1));

    // A part that no writer of this run made stays as it is.
    kyrtest::writeFile(dir / "out.kyr.part", {9});
    ASSERT_TRUE(kyr::writeWholeFile(target, Bytes{5}).ok());
    EXPECT_EQ(kyrtest::readFile(target), Bytes{5});
    EXPECT_EQ(kyrtest::readFile(dir / "out.kyr.part"), Bytes{9});
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"out.kyr", "out.kyr.part"}));
}

// ExistingTarget::keep never replaces a file: one there from the start, one
// that appears while the output is written (another run), and a second
// output of the same name, each in a part file of its own.
TEST(OutputFile, KeepNeverReplacesAFile) {
    const ScratchDir dir;
    const fs::path target = dir / "song.kyc";
    kyrtest::writeFile(target, {1});
    {
        kyr::OutputFile out(target, {.existing = kyr::ExistingTarget::keep});
        EXPECT_EQ(out.failure().error, kyr::FileError::targetExists);
        EXPECT_EQ(kyr::describe(out.failure()), "will not replace '" + target.string() + "': File exists");
    }
    EXPECT_EQ(kyrtest::readFile(target), Bytes{1});
    fs::remove(target);

    kyr::OutputFile first(target, {.existing = kyr::ExistingTarget::keep});
    kyr::OutputFile second(target, {.existing = kyr::ExistingTarget::keep});
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_TRUE(first.write(Bytes{2}));
    EXPECT_TRUE(second.write(Bytes{3, 3}));
    EXPECT_EQ(kyrtest::namesIn(dir.path()).size(), 2u) << "two part files";
    kyrtest::writeFile(target, {4});  // appears meanwhile
    EXPECT_FALSE(first.commit());
    EXPECT_EQ(first.failure().error, kyr::FileError::targetExists);
    fs::remove(target);
    EXPECT_TRUE(second.commit());
    EXPECT_EQ(kyrtest::readFile(target), (Bytes{3, 3}));
    EXPECT_EQ(kyrtest::namesIn(dir.path()), std::vector<std::string>{"song.kyc"});
}

// A link is followed: the file it names is replaced, the link stays.
TEST(OutputFile, FollowsALinkToARegularFile) {
    const ScratchDir dir;
    fs::create_directory(dir / "real");
    kyrtest::writeFile(dir / "real" / "out.kyr", {1});
    fs::create_symlink("real/out.kyr", dir / "out.kyr");
    ASSERT_TRUE(kyr::writeWholeFile(dir / "out.kyr", Bytes{4, 5}).ok());
    EXPECT_TRUE(fs::is_symlink(dir / "out.kyr"));
    EXPECT_EQ(kyrtest::readFile(dir / "real" / "out.kyr"), (Bytes{4, 5}));
}

struct WriteFaultCase {
    const char* name;
    std::function<std::optional<fs::path>(const fs::path& dir)> setup;  // the target, or nothing to skip
    FileError error;
    int systemError;
    fs::file_type left;  // what stands at the target afterwards
};

class OutputFileFault : public testing::TestWithParam<WriteFaultCase> {};

TEST_P(OutputFileFault, NamesTheTargetAndLeavesItAsItWas) {
    const auto& c = GetParam();
    const ScratchDir dir;
    const auto target = c.setup(dir.path());
    if (!target) GTEST_SKIP() << "case cannot be made here";
    const kyr::FileFailure failure = kyr::writeWholeFile(*target, Bytes(100, 1));
    EXPECT_EQ(failure.error, c.error) << kyr::describe(failure);
    EXPECT_EQ(failure.systemError, c.systemError) << kyr::describe(failure);
    EXPECT_EQ(failure.path, target->string());
    EXPECT_EQ(fs::symlink_status(*target).type(), c.left);
    fs::path part = *target;
    part += ".part";
    EXPECT_FALSE(fs::exists(fs::symlink_status(part)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputFileFault,
    testing::Values(
        // Written in place, and the device is no regular file afterwards either.
        WriteFaultCase{"full_device",
                       [](const fs::path&) -> std::optional<fs::path> {
                           if (!fs::exists("/dev/full")) return std::nullopt;
                           return fs::path("/dev/full");
                       },
                       FileError::cannotWrite, ENOSPC, fs::file_type::character},
        WriteFaultCase{"folder",
                       [](const fs::path& dir) {
                           fs::create_directory(dir / "out.gym");
                           return std::optional(dir / "out.gym");
                       },
                       FileError::cannotCreate, EISDIR, fs::file_type::directory},
        WriteFaultCase{"missing_folder", [](const fs::path& dir) { return std::optional(dir / "absent" / "out.gym"); },
                       FileError::cannotCreate, ENOENT, fs::file_type::not_found},
        WriteFaultCase{"dangling_link_through_a_file",
                       [](const fs::path& dir) {
                           kyrtest::writeFile(dir / "plain", {1});
                           fs::create_symlink("plain/out.gym", dir / "out.gym");
                           return std::optional(dir / "out.gym");
                       },
                       FileError::cannotCreate, ENOTDIR, fs::file_type::symlink},
        // Its owner has taken the right to write it away: not replaced either.
        WriteFaultCase{"read_only_file",
                       [](const fs::path& dir) -> std::optional<fs::path> {
                           if (runningAsRoot()) return std::nullopt;
                           kyrtest::writeFile(dir / "out.gym", {1});
                           fs::permissions(dir / "out.gym", fs::perms::owner_read);
                           return dir / "out.gym";
                       },
                       FileError::cannotCreate, EACCES, fs::file_type::regular}),
    [](const auto& info) { return std::string(info.param.name); });

// A character device as the target stays a device: made here when allowed.
TEST(OutputFile, CharacterDeviceStaysADevice) {
    const ScratchDir dir;
    const fs::path node = dir / "null";
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "no mknod here";
    ASSERT_TRUE(kyr::writeWholeFile(node, Bytes(10, 1)).ok());
    EXPECT_TRUE(fs::is_character_file(fs::symlink_status(node)));
    EXPECT_FALSE(fs::exists(dir / "null.part"));
}

// --- the private folder and the signal cleanup -------------------------------------------

TEST(TemporaryFolder, MadeBesideOrInTmpdirAndRemovedWithItsFiles) {
    const ScratchDir dir;
    fs::path made;
    {
        const kyr::TemporaryFolder folder(dir.path(), ".run-", {"temp", "tempkyr0"});
        ASSERT_TRUE(folder.ok()) << kyr::describe(folder.failure());
        made = folder.path();
        EXPECT_EQ(made.parent_path(), dir.path());
        EXPECT_EQ(made.filename().string().rfind(".run-", 0), 0u);
        kyrtest::writeFile(folder.file("temp"), {1});
        kyrtest::writeFile(folder.file("tempkyr0"), {2});
    }
    EXPECT_FALSE(fs::exists(made));

    // A folder that cannot take it: $TMPDIR (here the system's) does.
    const kyr::TemporaryFolder elsewhere(dir / "absent", ".run-", {});
    ASSERT_TRUE(elsewhere.ok());
    EXPECT_NE(elsewhere.path().parent_path(), dir / "absent");
}

// In a child: files and a folder registered, then a signal. The child ends
// by that signal, as without the cleanup, and what was registered is gone.
TEST(SignalCleanup, RemovesRegisteredFilesThenEndsByTheSignal) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const ScratchDir dir;
        fs::create_directory(dir / "run");
        kyrtest::writeFile(dir / "run" / "temp", {1});
        kyrtest::writeFile(dir / "out.kyc.part", {2});
        kyrtest::writeFile(dir / "keep", {3});
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            kyr::installSignalCleanup();
            kyr::registerCleanup(dir / "run", kyr::CleanupKind::folder);
            kyr::registerCleanup(dir / "run" / "temp", kyr::CleanupKind::file);
            kyr::registerCleanup(dir / "out.kyc.part", kyr::CleanupKind::file);
            const int keep = kyr::registerCleanup(dir / "keep", kyr::CleanupKind::file);
            kyr::unregisterCleanup(keep);
            ::raise(signal);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal;
        EXPECT_FALSE(fs::exists(dir / "run"));
        EXPECT_FALSE(fs::exists(dir / "out.kyc.part"));
        EXPECT_TRUE(fs::exists(dir / "keep"));
    }
}

// A signal that comes while a private folder is being made waits until the
// folder is known to the cleanup, then removes it: the folder's name exists
// only once mkdtemp has made it, so there must be no moment between the two.
TEST(SignalCleanup, ASignalHeldWhileAFolderIsMadeRemovesItWhenReleased) {
    const ScratchDir dir;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        kyr::installSignalCleanup();
        {
            const kyr::CleanupSignalsHeld held;
            ::raise(SIGTERM);  // pending until `held` ends
            static kyr::TemporaryFolder folder(dir.path(), ".run-", {"temp"});
            if (!folder.ok()) ::_exit(3);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_TRUE(kyrtest::namesIn(dir.path()).empty());
}

}  // namespace
