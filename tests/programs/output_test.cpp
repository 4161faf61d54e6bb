// Outputs that are not plain new files: standard output that cannot be
// written, "-" for standard output, a character device and a FIFO written in
// place.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <string>

#include "program_fixtures.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using kyrtest::Bytes;
using kyrtest::ScratchDir;

namespace {

struct ProgramRun {
    const char* name;
    const char* exe;
    const char* input;  // written from `file` beforehand
    Bytes file;
    std::vector<std::string> args;  // OUT stands for the output, when the program takes one
    const char* written;            // the file a run writes, or nullptr
};

std::vector<ProgramRun> runs() {
    return {
        {"kyrconv", KYRCONV_EXE, "in.gym", programstest::gymLog(), {"in.gym"}, "out.kyr"},
        {"kyrpak", KYRPAK_EXE, "in.kyr", programstest::kyrStream(), {"in.kyr"}, "in.kyc"},
        {"vgm2gym", VGM2GYM_EXE, "in.vgm", programstest::vgmFile(), {"in.vgm", "OUT"}, "OUT"},
        {"kyrtag", KYRTAG_EXE, "in.kyr", programstest::kyrStream(), {"--title", "T", "in.kyr", "OUT"}, "OUT"},
        {"kyr2vgm", KYR2VGM_EXE, "in.kyr", programstest::kyrStream(), {"in.kyr", "OUT"}, "OUT"},
        {"kyrdump", KYRDUMP_EXE, "in.kyr", programstest::kyrStream(), {"stream", "in.kyr"}, nullptr},
    };
}

std::vector<std::string> withOutput(std::vector<std::string> args, const std::string& output) {
    for (auto& a : args) {
        if (a == "OUT") a = output;
    }
    return args;
}

std::string quotedCommand(const std::string& exe, const std::vector<std::string>& args) {
    std::string command = "'" + exe + "'";
    for (const auto& a : args) command += " '" + a + "'";
    return command;
}

// Standard output on a full device: a message on standard error, a status
// other than 0, and nothing written.
TEST(StandardOutput, ThatCannotBeWrittenFailsTheRun) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    for (const ProgramRun& r : runs()) {
        SCOPED_TRACE(r.name);
        const ScratchDir dir;
        kyrtest::writeFile(dir / r.input, r.file);
        const auto args = withOutput(r.args, "out.bin");
        const auto run =
            kyrtest::runProgram("/bin/sh", {"-c", "exec " + quotedCommand(r.exe, args) + " >/dev/full"}, dir.path());
        EXPECT_NE(run.exitStatus, 0);
        EXPECT_NE(run.err.find("cannot write standard output: No space left on device"), std::string::npos) << run.err;
        EXPECT_EQ(kyrtest::namesIn(dir.path()), std::vector<std::string>{r.input}) << "nothing written";
    }
    // --version and --help are output too.
    for (const ProgramRun& r : runs()) {
        const ScratchDir dir;
        const auto run = kyrtest::runProgram(
            "/bin/sh", {"-c", "exec '" + std::string(r.exe) + "' --version >/dev/full"}, dir.path());
        EXPECT_NE(run.exitStatus, 0) << r.name;
    }
}

// "-" is standard output for the programs that write one named file: the
// same bytes as the file, the summary on standard error, no file named "-".
TEST(StandardOutput, DashWritesTheOutputThere) {
    for (const ProgramRun& r : runs()) {
        if (r.written == nullptr || std::string(r.written) != "OUT") continue;
        SCOPED_TRACE(r.name);
        const ScratchDir dir;
        kyrtest::writeFile(dir / r.input, r.file);
        const auto toFile = kyrtest::runProgram(r.exe, withOutput(r.args, "out.bin"), dir.path());
        ASSERT_EQ(toFile.exitStatus, 0) << toFile.err;
        const auto toDash = kyrtest::runProgram(r.exe, withOutput(r.args, "-"), dir.path());
        EXPECT_EQ(toDash.exitStatus, 0) << toDash.err;
        const Bytes file = kyrtest::readFile(dir / "out.bin");
        EXPECT_EQ(Bytes(toDash.out.begin(), toDash.out.end()), file);
        EXPECT_NE(toDash.err.find("-: "), std::string::npos) << "the summary names the output: " << toDash.err;
        EXPECT_FALSE(fs::exists(dir / "-"));
    }
}

// A character device or a FIFO as the output is written in place and stays
// what it was; a FIFO's reader gets the bytes a file would hold.
TEST(SpecialOutputs, DeviceAndFifoAreWrittenInPlace) {
    for (const ProgramRun& r : runs()) {
        if (r.written == nullptr || std::string(r.written) != "OUT") continue;
        SCOPED_TRACE(r.name);
        const ScratchDir dir;
        kyrtest::writeFile(dir / r.input, r.file);
        ASSERT_EQ(kyrtest::runProgram(r.exe, withOutput(r.args, "out.bin"), dir.path()).exitStatus, 0);

        if (::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
            const auto run = kyrtest::runProgram(r.exe, withOutput(r.args, "null"), dir.path());
            EXPECT_EQ(run.exitStatus, 0) << run.err;
            EXPECT_TRUE(fs::is_character_file(fs::symlink_status(dir / "null")));
            EXPECT_FALSE(fs::exists(dir / "null.part"));
        }

        ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
        const auto run = kyrtest::runProgram(
            "/bin/sh",
            {"-c", "cat fifo > got & " + quotedCommand(r.exe, withOutput(r.args, "fifo")) + "; s=$?; wait; exit $s"},
            dir.path());
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / "fifo")));
        EXPECT_EQ(kyrtest::readFile(dir / "got"), kyrtest::readFile(dir / "out.bin"));
    }
}

}  // namespace
