// Every program against every kind of file it does not take: it says what it
// got, ends with its refusal status, writes nothing and leaves an earlier
// output as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "program_fixtures.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using kyrtest::Bytes;

namespace {

struct Input {
    const char* kind;
    Bytes file;
    const char* named;  // how the refusal names its kind: "in is <named>"
};

const std::vector<Input>& inputs() {
    static const std::vector<Input> all = {
        {"gym", programstest::gymLog(), "a GYM log"},
        {"raw_gym", programstest::gymCommands(), "a GYM log without its header"},
        {"vgm", programstest::vgmFile(), "a VGM file"},
        {"vgz", formatstest::gzipBytes(programstest::vgmFile()), "gzip-compressed data"},
        {"stream", programstest::kyrStream(), "a KYR stream"},
        {"module", programstest::module(), "a module"},
        {"empty", {}, "an empty file"},
        {"noise", programstest::noise(), "not "},
    };
    return all;
}

struct Program {
    const char* name;
    const char* exe;
    std::vector<std::string> args;  // "in" is the input
    const char* output;             // what a run writes, made beforehand; nullptr: nothing
    std::set<std::string> takes;    // kinds it reads
    int status;                     // of a refusal
    std::map<std::string, int> otherStatus = {};
};

const Program PROGRAMS[] = {
    {"kyrconv", KYRCONV_EXE, {"in"}, "out.kyr", {"gym"}, 1},
    {"kyrpak", KYRPAK_EXE, {"in"}, "in.kyc", {"stream"}, 4, {{"empty", 1}}},
    {"vgm2gym", VGM2GYM_EXE, {"in", "out.gym"}, "out.gym", {"vgm", "vgz"}, 2},
    {"kyrtag", KYRTAG_EXE, {"--title", "T", "in", "out.kyr"}, "out.kyr", {"stream"}, 2},
    {"kyr2vgm", KYR2VGM_EXE, {"in", "out.vgm"}, "out.vgm", {"stream", "module"}, 2},
    // kyrdump lists what fits no kind, its faults marked.
    {"kyrdump", KYRDUMP_EXE, {"stream", "in"}, nullptr, {"stream", "noise"}, 2},
    {"kyrdump", KYRDUMP_EXE, {"module", "in"}, nullptr, {"module", "noise"}, 2},
};

std::map<std::string, Bytes> contents(const fs::path& dir) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::directory_iterator(dir))
        files[entry.path().filename().string()] = kyrtest::readFile(entry.path());
    return files;
}

TEST(Refusals, EveryProgramAgainstEveryKindItDoesNotTake) {
    const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    for (const Program& program : PROGRAMS) {
        for (const Input& input : inputs()) {
            if (program.takes.count(input.kind) != 0) continue;
            SCOPED_TRACE(std::string(program.name) + " " + program.args.front() + " on " + input.kind);
            const kyrtest::ScratchDir dir;
            kyrtest::writeFile(dir / "in", input.file);
            if (program.output) kyrtest::writeFile(dir / program.output, earlier);
            const auto before = contents(dir.path());
            const auto run = kyrtest::runProgram(program.exe, program.args, dir.path());
            const auto other = program.otherStatus.find(input.kind);
            EXPECT_EQ(run.exitStatus, other == program.otherStatus.end() ? program.status : other->second);
            EXPECT_NE(run.err.find(std::string(program.name) + ": in is " + input.named), std::string::npos) << run.err;
            EXPECT_EQ(run.out, program.name == std::string("kyrconv") ? "kyrconv v0.1\n\n" : "") << "no console";
            EXPECT_EQ(contents(dir.path()), before) << "nothing written, the earlier output unchanged";
        }
    }
}

// The kinds each program takes are taken: the table above refuses nothing by mistake.
TEST(Refusals, TheKindsEachProgramTakesAreTaken) {
    for (const Program& program : PROGRAMS) {
        for (const Input& input : inputs()) {
            if (program.takes.count(input.kind) == 0) continue;
            SCOPED_TRACE(std::string(program.name) + " " + program.args.front() + " on " + input.kind);
            const kyrtest::ScratchDir dir;
            kyrtest::writeFile(dir / "in", input.file);
            const auto run = kyrtest::runProgram(program.exe, program.args, dir.path());
            EXPECT_EQ(run.err.find(" is not "), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find(", not "), std::string::npos) << run.err;
            // kyrdump marks the faults of noise and exits 1 for a module with "!!".
            EXPECT_LE(run.exitStatus, 1) << run.err;
        }
    }
}

}  // namespace
