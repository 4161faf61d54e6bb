// kyrpak under file-system faults and hostile inputs: every case ends with a
// report, a non-zero status and no module that looks complete, and the input
// is never lost.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "kyrpak/driver.hpp"
#include "kyrpak_fixtures.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using kyrtest::bytes;
using kyrtest::Bytes;
using kyrtest::ScratchDir;

namespace {

using kyrpaktest::BANNER;

// A frequency, a key-on, an envelope write, an empty frame.
const Bytes& STREAM = kyrpaktest::SMALL_STREAM;

// Takes the immutable flag off again, so that the scratch folder can go.
struct Immutable {
    fs::path dir;
    bool set = false;
    explicit Immutable(fs::path d) : dir(std::move(d)), set(kyrtest::setImmutable(dir, true)) {}
    ~Immutable() {
        if (set) kyrtest::setImmutable(dir, false);
    }
};

// --- faults of the files the run writes, through the program ------------------------------

struct FaultCase {
    const char* name;
    // Prepares `dir` (which holds s.kyr) and returns the program and its
    // arguments, or nothing when the fault cannot be made here.
    std::function<std::optional<std::vector<std::string>>(const fs::path& dir, std::optional<Immutable>& guard)> setup;
    std::vector<std::string> errorParts;  // all in the report on standard error
    const char* module;                   // where the module would go, relative to dir
};

std::vector<std::string> kyrpakOn(const std::string& input) { return {KYRPAK_EXE, input}; }

class CompilerFault : public testing::TestWithParam<FaultCase> {};

TEST_P(CompilerFault, ReportsAndLeavesNoModule) {
    const auto& c = GetParam();
    const ScratchDir dir;
    kyrtest::writeFile(dir / "s.kyr", STREAM);
    std::optional<Immutable> guard;
    const auto command = c.setup(dir.path(), guard);
    if (!command) GTEST_SKIP() << "fault cannot be made here";
    const std::vector<std::string> args(command->begin() + 1, command->end());
    const auto run = kyrtest::runProgram(command->front(), args, dir.path());
    guard.reset();
    EXPECT_EQ(run.exitStatus, kyrpak::EXIT_IO_ERROR) << run.out << run.err;
    EXPECT_NE(run.err.find("kyrpak: input/output error: "), std::string::npos) << run.err;
    for (const auto& part : c.errorParts) EXPECT_NE(run.err.find(part), std::string::npos) << part << "\n" << run.err;
    EXPECT_EQ(run.out.find("total bytes="), std::string::npos) << run.out;
    const auto module = fs::symlink_status(dir / c.module);
    EXPECT_FALSE(fs::is_regular_file(module)) << "a module was left at " << c.module;
    EXPECT_EQ(kyrtest::readFile(dir / "s.kyr"), STREAM) << "the input is never changed";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompilerFault,
    testing::Values(
        // The module name leads through a regular file: no folder to create it in.
        FaultCase{"module_name_through_a_regular_file",
                  [](const fs::path& dir, auto&) {
                      kyrtest::writeFile(dir / "plain", bytes({1}));
                      fs::create_symlink("plain/s.kyc", dir / "s.kyc");
                      return std::optional(kyrpakOn("s.kyr"));
                  },
                  {"cannot create 's.kyc'", "Not a directory"}, "s.kyc"},
        // The input lies in a folder that cannot be written: the temporary
        // files go to $TMPDIR, the module cannot go beside the input.
        FaultCase{"module_folder_immutable",
                  [](const fs::path& dir, std::optional<Immutable>& guard) -> std::optional<std::vector<std::string>> {
                      fs::create_directory(dir / "songs");
                      kyrtest::writeFile(dir / "songs" / "s.kyr", STREAM);
                      guard.emplace(dir / "songs");
                      if (!guard->set) return std::nullopt;
                      return kyrpakOn("songs/s.kyr");
                  },
                  {"cannot create 'songs/s.kyc'", "Operation not permitted"}, "songs/s.kyc"},
        // Neither beside the module nor in $TMPDIR can a folder be made.
        FaultCase{"no_folder_for_the_temporary_files",
                  [](const fs::path& dir, std::optional<Immutable>& guard) -> std::optional<std::vector<std::string>> {
                      fs::create_directory(dir / "songs");
                      kyrtest::writeFile(dir / "songs" / "s.kyr", STREAM);
                      guard.emplace(dir / "songs");
                      if (!guard->set) return std::nullopt;
                      return std::vector<std::string>{
                          "/bin/sh", "-c", "TMPDIR=\"$PWD/absent\" exec '" + std::string(KYRPAK_EXE) + "' songs/s.kyr"};
                  },
                  {"cannot make a temporary folder in 'songs'", "Operation not permitted"}, "songs/s.kyc"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- what the run does not need: the working folder, the user's files ------------------------

struct UntouchedCase {
    const char* name;
    // Prepares `dir` (which holds s.kyr); returns the command, or nothing
    // when the case cannot be made here.
    std::function<std::optional<std::vector<std::string>>(const fs::path& dir, std::optional<Immutable>& guard)> setup;
};

class CompilerLeavesAlone : public testing::TestWithParam<UntouchedCase> {};

// Files of the user's named like the temporary files, and a working folder
// that cannot be written or is gone: the run goes on and writes the module,
// and everything else in the folder is as it was.
TEST_P(CompilerLeavesAlone, CompilesAndChangesNothingElse) {
    const auto& c = GetParam();
    const ScratchDir dir;
    kyrtest::writeFile(dir / "s.kyr", STREAM);
    std::optional<Immutable> guard;
    const auto command = c.setup(dir.path(), guard);
    if (!command) GTEST_SKIP() << "case cannot be made here";
    const auto snapshot = [&] {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            const auto status = fs::symlink_status(entry.path());
            std::string what = std::to_string(static_cast<int>(status.type()));
            if (fs::is_symlink(status)) what += fs::read_symlink(entry.path()).string();
            if (fs::is_regular_file(status)) what += kyrtest::hex(kyrtest::readFile(entry.path()));
            files[fs::relative(entry.path(), dir.path()).string()] = what;
        }
        return files;
    };
    auto before = snapshot();
    const std::vector<std::string> args(command->begin() + 1, command->end());
    const auto run = kyrtest::runProgram(command->front(), args, dir.path());
    guard.reset();
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find("total bytes=67\n"), std::string::npos) << run.out;
    auto after = snapshot();
    ASSERT_EQ(after.count("s.kyc"), 1u) << "no module";
    after.erase("s.kyc");
    EXPECT_EQ(after, before);
}

std::optional<std::vector<std::string>> kyrpakIn(const std::string& folder) {
    return std::vector<std::string>{"/bin/sh", "-c",
                                    "cd " + folder + " && exec '" + std::string(KYRPAK_EXE) + "' ../s.kyr"};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompilerLeavesAlone,
    testing::Values(
        UntouchedCase{"files_named_like_temporary_files",
                      [](const fs::path& dir, auto&) {
                          kyrtest::writeFile(dir / "temp", bytes({'m', 'y', ' ', 'n', 'o', 't', 'e', 's'}));
                          kyrtest::writeFile(dir / "tempkyr0", bytes({1, 2, 3}));
                          fs::create_directory(dir / "tempkyr3");
                          if (fs::exists("/dev/full")) fs::create_symlink("/dev/full", dir / "tempkyr2");
                          return std::optional(kyrpakOn("s.kyr"));
                      }},
        UntouchedCase{"working_folder_immutable",
                      [](const fs::path& dir,
                         std::optional<Immutable>& guard) -> std::optional<std::vector<std::string>> {
                          fs::create_directory(dir / "work");
                          guard.emplace(dir / "work");
                          if (!guard->set) return std::nullopt;  // chattr missing or not allowed here
                          return kyrpakIn("work");
                      }},
        // Removed under the running program: nothing can be created in it.
        UntouchedCase{"working_folder_removed",
                      [](const fs::path& dir, auto&) {
                          return std::optional(std::vector<std::string>{
                              "/bin/sh", "-c",
                              "mkdir work && cd work && rmdir \"$PWD\" && exec '" + std::string(KYRPAK_EXE) + "' '" +
                                  (dir / "s.kyr").string() + "'"});
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- inputs refused before anything is written -----------------------------------------------

struct RefusedCase {
    const char* name;
    std::function<void(const fs::path&)> setup;  // writes the input, named by `input`
    const char* input;
    const char* errorPart;
};

class CompilerRefusesInput : public testing::TestWithParam<RefusedCase> {};

TEST_P(CompilerRefusesInput, KeepsTheInputAndWritesNothing) {
    const auto& c = GetParam();
    const ScratchDir dir;
    c.setup(dir.path());
    const auto before = fs::file_size(dir / c.input);
    const auto listing = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) names.insert(entry.path().filename().string());
        return names;
    };
    const auto namesBefore = listing();
    const auto run = kyrtest::runProgram(KYRPAK_EXE, {c.input}, dir.path());
    EXPECT_EQ(run.exitStatus, kyrpak::EXIT_INPUT_REFUSED);
    EXPECT_EQ(run.out, "") << "refused before the banner";
    EXPECT_NE(run.err.find(c.errorPart), std::string::npos) << run.err;
    EXPECT_EQ(fs::file_size(dir / c.input), before);
    EXPECT_EQ(listing(), namesBefore) << "nothing written";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompilerRefusesInput,
    testing::Values(
        // The module name of "song.kyc" is "song.kyc".
        RefusedCase{"input_is_its_own_module", [](const fs::path& d) { kyrtest::writeFile(d / "song.kyc", STREAM); },
                    "song.kyc", "is the file 'song.kyc'"},
        RefusedCase{"module_name_links_to_the_input",
                    [](const fs::path& d) {
                        kyrtest::writeFile(d / "s.kyr", STREAM);
                        fs::create_hard_link(d / "s.kyr", d / "s.kyc");
                    },
                    "s.kyr", "is the file 's.kyc'"},
        // Sparse: no data is written, and none is read.
        RefusedCase{"input_one_byte_over_the_limit",
                    [](const fs::path& d) {
                        kyrtest::writeFile(d / "huge.kyr", {});
                        fs::resize_file(d / "huge.kyr", kyrpak::MAX_INPUT_SIZE + 1);
                    },
                    "huge.kyr", "input too large: 'huge.kyr' has 16777217 bytes, the limit is 16777216"}),
    [](const auto& info) { return std::string(info.param.name); });

// An input of exactly the limit is read: this one has a header whose strings
// never end, so the run stops at that after reading all of it.
TEST(CompilerLimitsSlow, InputOfExactlyTheLimitIsRead) {
    const ScratchDir dir;
    Bytes file(static_cast<std::size_t>(kyrpak::MAX_INPUT_SIZE), 'x');
    std::copy_n("KYRD", 4, file.begin());
    kyrtest::writeFile(dir / "big.kyr", file);
    const auto run = kyrtest::runProgram(KYRPAK_EXE, {"big.kyr"}, dir.path());
    EXPECT_EQ(run.exitStatus, kyrpak::EXIT_IO_ERROR);
    EXPECT_EQ(run.out, BANNER + "input file=big.kyr\n");
    EXPECT_NE(run.err.find("no terminator"), std::string::npos) << run.err;
}

// --- the input changes between the six readings, in-process ---------------------------------

// Runs `action` once, as soon as the console line of channel `channel` is complete.
class HookedConsole : public kyrpak::StringConsole {
public:
    HookedConsole(int channel, std::function<void()> action)
        : mark_("file=tempkyr" + std::to_string(channel)), action_(std::move(action)) {}
    void print(std::string_view text) override {
        StringConsole::print(text);
        if (action_ && !text.empty() && text.back() == '\n' && out.find(mark_) != std::string::npos) {
            auto action = std::move(action_);
            action_ = nullptr;
            action();
        }
    }

private:
    std::string mark_;
    std::function<void()> action_;
};

// Runs the compiler in `dir` as its working folder and restores the old one.
int compileIn(const fs::path& dir, const std::string& input, kyrpak::Console& console) {
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    const int status = kyrpak::runCompiler({input}, console);
    fs::current_path(old);
    return status;
}

struct ChangeCase {
    const char* name;
    Bytes input;
    int afterChannel;                          // the change comes when this channel's line is done
    std::function<void(const fs::path&)> change;  // acts on the input's path
    const char* errorPart;
};

Bytes withHeader(const Bytes& stream) {
    Bytes file = bytes({'K', 'Y', 'R', 'D', 't', 'u', 'n', 'e', 0, 'm', 'e', 0, 0});
    file.insert(file.end(), stream.begin(), stream.end());
    return file;
}

class CompilerInputChanges : public testing::TestWithParam<ChangeCase> {};

TEST_P(CompilerInputChanges, StopsWithoutAModule) {
    const auto& c = GetParam();
    const ScratchDir dir;
    const fs::path input = dir / "in.kyr";
    kyrtest::writeFile(input, c.input);
    HookedConsole console(c.afterChannel, [&] { c.change(input); });
    const int status = compileIn(dir.path(), "in.kyr", console);
    EXPECT_EQ(status, kyrpak::EXIT_IO_ERROR) << console.out << console.err;
    EXPECT_NE(console.err.find("input/output error: "), std::string::npos) << console.err;
    EXPECT_NE(console.err.find(c.errorPart), std::string::npos) << console.err;
    EXPECT_EQ(console.out.find("total bytes="), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "in.kyc")) << "no module from two different inputs";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompilerInputChanges,
    testing::Values(
        ChangeCase{"deleted", STREAM, 0, [](const fs::path& p) { fs::remove(p); },
                   "cannot open 'in.kyr': No such file or directory"},
        ChangeCase{"shortened", STREAM, 0, [](const fs::path& p) { fs::resize_file(p, 6); },
                   "'in.kyr': the file changed during the run"},
        // Same size, one value changed: only the content tells.
        ChangeCase{"one_byte_changed", STREAM, 2,
                   [](const fs::path& p) {
                       Bytes b = kyrtest::readFile(p);
                       b[3] = 0x6A;
                       kyrtest::writeFile(p, b);
                   },
                   "'in.kyr': the file changed during the run"},
        ChangeCase{"replaced_by_a_file_without_header", withHeader(STREAM), 4,
                   [](const fs::path& p) {
                       fs::remove(p);
                       kyrtest::writeFile(p, STREAM);
                   },
                   "'in.kyr': the file changed during the run"},
        // After the last channel only the module's copy of the header reads it again.
        ChangeCase{"header_changed_before_the_module", withHeader(STREAM), 5,
                   [](const fs::path& p) {
                       Bytes b = kyrtest::readFile(p);
                       b[4] = 'T';
                       kyrtest::writeFile(p, b);
                   },
                   "'in.kyr': the header changed during the run"},
        // Sparse, so the growth costs no disk: the reading stops at the limit.
        ChangeCase{"grown_beyond_the_limit", STREAM, 1,
                   [](const fs::path& p) { fs::resize_file(p, kyrpak::MAX_INPUT_SIZE + 1); },
                   "'in.kyr': the file grew beyond 16777216 bytes during the run"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same in-process run without a change writes the module: the hook
// itself disturbs nothing.
TEST(CompilerInputChanges, UnchangedInputGivesTheModule) {
    const ScratchDir dir;
    kyrtest::writeFile(dir / "in.kyr", withHeader(STREAM));
    HookedConsole console(3, [] {});
    EXPECT_EQ(compileIn(dir.path(), "in.kyr", console), 0) << console.err;
    EXPECT_NE(console.out.find("total bytes=73\n"), std::string::npos) << console.out;
    EXPECT_TRUE(fs::exists(dir / "in.kyc"));
}

}  // namespace
