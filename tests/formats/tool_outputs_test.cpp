// The format tools never replace a file of another kind than they write
// (a slip in an output's name must not cost a song or a text), say the
// fault of a wrong input by its kind, and say a failure once.
#include <gtest/gtest.h>

#include <filesystem>

#include "vgm_builder.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using kyrtest::Bytes;
using kyrtest::runProgram;
using kyrtest::ScratchDir;

namespace {

Bytes text(const std::string& words) { return Bytes(words.begin(), words.end()); }

TEST(ToolOutputs, AFileOfAnotherKindIsNotReplaced) {
    formatstest::VgmBuilder song;
    song.cmd({0x52, 0xA4, 0x22, 0x52, 0xA0, 0x69, 0x52, 0x28, 0xF0}).wait(735 * 4);
    const Bytes vgm = song.build();
    const Bytes stream = kyrtest::bytes({0xA4, 0x22, 0xFF, 0xFB});
    const struct {
        const char* program;
        std::vector<std::string> args;
        const char* target;
        Bytes before;
        const char* refusal;  // "" when the output is written
    } cases[] = {
        {VGM2GYM_EXE, {"song.vgz", "song.vgm"}, "song.vgm", vgm, "song.vgm is a VGM file, not a GYM log: not replaced"},
        {KYRTAG_EXE, {"-t", "x", "s.kyr", "notes.txt"}, "notes.txt", text("notes\n"),
         "notes.txt is none of the files these programs read, not a KYR stream: not replaced (--force replaces it)"},
        {KYR2VGM_EXE, {"s.kyr", "other.kyr"}, "other.kyr", stream, "other.kyr is a KYR stream, not a VGM file"},
        {VGM2GYM_EXE, {"--force", "song.vgz", "song.vgm"}, "song.vgm", vgm, ""},
        {VGM2GYM_EXE, {"song.vgz", "old.gym"}, "old.gym", Bytes(300, 0), ""},  // a GYM log: replaced
        {KYRTAG_EXE, {"-t", "x", "s.kyr", "empty"}, "empty", Bytes{}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target + std::string(" ") + c.args.front());
        const ScratchDir dir;
        kyrtest::writeFile(dir / "song.vgz", formatstest::gzipBytes(vgm));
        kyrtest::writeFile(dir / "s.kyr", stream);
        Bytes before = c.before;
        if (std::string(c.target) == "old.gym") std::copy_n("GYMX", 4, before.begin());
        kyrtest::writeFile(dir / c.target, before);
        const auto run = runProgram(c.program, c.args, dir.path());
        if (*c.refusal != '\0') {
            EXPECT_EQ(run.exitStatus, 3);
            EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run.err;
            EXPECT_EQ(kyrtest::readFile(dir / c.target), before);
        } else {
            EXPECT_EQ(run.exitStatus, 0) << run.err;
            EXPECT_NE(kyrtest::readFile(dir / c.target), before);
        }
    }
}

// The input's kind is the fault, not the output's name; a full standard
// output is said once.
TEST(ToolOutputs, MessagesNameTheRealFault) {
    const ScratchDir dir;
    formatstest::VgmBuilder song;
    song.cmd({0x52, 0x28, 0xF0}).wait(735);
    kyrtest::writeFile(dir / "song.vgm", song.build());
    Bytes gym(428, 0);
    std::copy_n("GYMX", 4, gym.begin());
    gym.push_back(0);
    kyrtest::writeFile(dir / "x.gym", gym);
    const auto wrongKind = runProgram(VGM2GYM_EXE, {"x.gym"}, dir.path());
    EXPECT_EQ(wrongKind.exitStatus, 2);
    EXPECT_EQ(wrongKind.err.find("would replace the input"), std::string::npos) << wrongKind.err;
    EXPECT_NE(wrongKind.err.find("x.gym is a GYM log, not a VGM file"), std::string::npos) << wrongKind.err;

    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const auto full = runProgram("/bin/sh", {"-c", std::string(VGM2GYM_EXE) + " song.vgm - > /dev/full"}, dir.path());
    EXPECT_EQ(full.exitStatus, 3);
    EXPECT_EQ(kyrtest::lines(full.err).size(), 1u) << full.err;
}

}  // namespace
