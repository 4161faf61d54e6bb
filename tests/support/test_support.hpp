// Helpers shared by the test programs: byte literals, files, corpus and
// running the built programs in a scratch folder.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "kyr/bytes.hpp"

namespace kyrtest {

using kyr::Bytes;

Bytes bytes(std::initializer_list<int> values);
Bytes readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const Bytes& data);
std::string hex(const Bytes& data);  // "00 7E 03 ..."
// Splits text into lines (without their line ends).
std::vector<std::string> lines(const std::string& text);

// The GYM logs of the shared corpus, sorted; empty when the folder is absent.
std::vector<std::filesystem::path> corpusGymFiles();
std::filesystem::path corpusDir();
// The KYR stream kyrconv writes for `gym`; empty when kyrconv fails.
Bytes kyrconvStream(const std::filesystem::path& gym);

// A fresh empty folder under the system temp folder, removed on destruction.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

struct RunResult {
    int exitStatus = -1;  // exit status, or 128 + signal when killed
    std::string out;      // standard output
    std::string err;      // standard error
};

// Sets or clears the immutable flag of `dir` with chattr; false when that
// cannot be done here (no chattr, or not allowed).
bool setImmutable(const std::filesystem::path& dir, bool on);

// Runs `program` with `args` in folder `workDir`, standard input from /dev/null.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& workDir);

// Starts `program` with `args` in `workDir`, its standard streams on
// /dev/null, with the "NAME=value" entries of `environment` added; returns
// its process id.
pid_t startProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& workDir, const std::vector<std::string>& environment = {});
// Waits for a started program: its exit status, or 128 + the signal that ended it.
int finishProgram(pid_t pid);
// Starts `program`, sends it `signal` after `delay` (if it is still running
// then) and returns how it ended, as finishProgram.
int runAndSignal(const std::string& program, const std::vector<std::string>& args,
                 const std::filesystem::path& workDir, std::chrono::microseconds delay, int signal,
                 const std::vector<std::string>& environment = {});

// The names in a folder, hidden ones included, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& dir);

}  // namespace kyrtest
