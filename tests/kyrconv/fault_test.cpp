// kyrconv under file-system faults and at its size limit: each case ends with
// a report and a non-zero status, leaves no partial out.kyr and never loses
// the input.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "kyrconv/driver.hpp"
#include "kyrconv_fixtures.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using kyrtest::bytes;
using kyrtest::Bytes;
using kyrtest::ScratchDir;
using kyrtest::setImmutable;

namespace {

using kyrconvtest::BANNER;

// A register write and a wait behind the 256-byte header.
Bytes gymFile() { return kyrconvtest::gymFile(bytes({0x01, 0x40, 0x11, 0x00})); }

struct WriteFaultCase {
    const char* name;
    // Prepares `dir` (which holds song.gym); returns the shell command to run
    // in it, or nothing when the fault cannot be made here.
    std::function<std::optional<std::string>(const fs::path& dir)> setup;
    const char* message;  // the report's end
    const char* outputPath;  // where out.kyr would go, relative to dir
};

class ConverterWriteFault : public testing::TestWithParam<WriteFaultCase> {};

TEST_P(ConverterWriteFault, ReportsAndLeavesNoOutput) {
    const auto& c = GetParam();
    const ScratchDir dir;
    kyrtest::writeFile(dir / "song.gym", gymFile());
    const auto script = c.setup(dir.path());
    if (!script) GTEST_SKIP() << "fault cannot be made here";
    const auto run = kyrtest::runProgram("/bin/sh", {"-c", *script}, dir.path());
    setImmutable(dir / "work", false);
    EXPECT_EQ(run.exitStatus, kyrconv::EXIT_OUTPUT_ERROR) << run.out << run.err;
    EXPECT_NE(run.out.find("Error: cannot write 'out.kyr': " + std::string(c.message) + ".\n"), std::string::npos)
        << run.out;
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(dir / c.outputPath)));
    EXPECT_EQ(kyrtest::readFile(dir / "song.gym"), gymFile());
}

std::string kyrconvIn(const char* folder) {
    return std::string("cd ") + folder + " && exec '" + KYRCONV_EXE + "' ../song.gym";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterWriteFault,
    testing::Values(
        // Removed under the running program: nothing can be created in it, even by root.
        WriteFaultCase{"working_folder_removed",
                       [](const fs::path& dir) {
                           fs::create_directory(dir / "work");
                           return std::optional<std::string>(std::string("cd work && rmdir \"$PWD\" && exec '") +
                                                             KYRCONV_EXE + "' '" + (dir / "song.gym").string() + "'");
                       },
                       "No such file or directory", "work/out.kyr"},
        WriteFaultCase{"working_folder_immutable",
                       [](const fs::path& dir) -> std::optional<std::string> {
                           fs::create_directory(dir / "work");
                           if (!setImmutable(dir / "work", true)) return std::nullopt;
                           return kyrconvIn("work");
                       },
                       "Operation not permitted", "work/out.kyr"},
        // out.kyr leads through a regular file: there is no folder to create it in.
        WriteFaultCase{"output_name_through_a_regular_file",
                       [](const fs::path& dir) {
                           fs::create_directory(dir / "work");
                           kyrtest::writeFile(dir / "work" / "plain", bytes({1}));
                           fs::create_symlink("plain/out.kyr", dir / "work" / "out.kyr");
                           return std::optional(kyrconvIn("work"));
                       },
                       "Not a directory", "work/out.kyr"}),
    [](const auto& info) { return std::string(info.param.name); });

// The output would replace the input: refused, and the input stays whole.
TEST(ConverterInput, InputThatIsTheOutputFileIsKept) {
    const ScratchDir dir;
    kyrtest::writeFile(dir / "out.kyr", gymFile());
    auto run = kyrtest::runProgram(KYRCONV_EXE, {"out.kyr"}, dir.path());
    EXPECT_EQ(run.exitStatus, kyrconv::EXIT_INPUT_ERROR);
    EXPECT_EQ(run.out, BANNER + "Error: the input is the output file 'out.kyr'.\n");
    EXPECT_EQ(kyrtest::readFile(dir / "out.kyr"), gymFile());

    // The same through another name of the file.
    fs::create_directory(dir / "work");
    fs::create_hard_link(dir / "out.kyr", dir / "song.gym");
    fs::rename(dir / "out.kyr", dir / "work" / "out.kyr");
    run = kyrtest::runProgram(KYRCONV_EXE, {"../song.gym"}, dir / "work");
    EXPECT_EQ(run.exitStatus, kyrconv::EXIT_INPUT_ERROR);
    EXPECT_EQ(kyrtest::readFile(dir / "song.gym"), gymFile());
}

// --- the size limit ------------------------------------------------------------------------

// Sparse files of zeros: no data blocks are written.  A file of zeros holds
// one wait after its header, whatever its length.
TEST(ConverterLimitsSlow, LargestAcceptedInputAndOneByteMore) {
    const ScratchDir dir;
    kyrtest::writeFile(dir / "max.gym", {});
    fs::resize_file(dir / "max.gym", static_cast<std::uintmax_t>(kyrconv::MAX_GYM_SIZE));
    auto run = kyrtest::runProgram(KYRCONV_EXE, {"max.gym"}, dir.path());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out.rfind(BANNER + "GYM size: 67108864\n", 0), 0u) << run.out;
    EXPECT_EQ(kyrtest::readFile(dir / "out.kyr").size(), 27u) << "one frame of SSG set-up";

    fs::remove(dir / "out.kyr");
    fs::resize_file(dir / "max.gym", static_cast<std::uintmax_t>(kyrconv::MAX_GYM_SIZE) + 1);
    run = kyrtest::runProgram(KYRCONV_EXE, {"max.gym"}, dir.path());
    EXPECT_EQ(run.exitStatus, kyrconv::EXIT_INPUT_ERROR);
    EXPECT_EQ(run.out, BANNER + "Error: file too large: more than 67108864 bytes.\n");
    EXPECT_FALSE(fs::exists(dir / "out.kyr"));
}

// An input without a size (a device that never ends) is read only up to the limit.
TEST(ConverterLimitsSlow, EndlessInputStopsAtTheLimit) {
    if (!fs::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero";
    const ScratchDir dir;
    const auto run = kyrtest::runProgram(KYRCONV_EXE, {"/dev/zero"}, dir.path());
    EXPECT_EQ(run.exitStatus, kyrconv::EXIT_INPUT_ERROR);
    EXPECT_EQ(run.out, BANNER + "Error: file too large: more than 67108864 bytes.\n");
    EXPECT_FALSE(fs::exists(dir / "out.kyr"));
}

}  // namespace
