/*
 * Small test helpers: byte literals, whole-file reads and writes, the sorted corpus listing, and
 * running programs as child processes. runProgram and startProgram share spawn, which forks, moves
 * the child into a working folder, redirects its standard streams and execs the program.
 * finishProgram then waits for the child and folds how it ended into one number. runProgram
 * captures output in files inside its own ScratchDir and reads them back before that folder is
 * removed.
 */
#include "test_support.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace kyrtest {

namespace fs = std::filesystem;

Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    out.reserve(values.size());
    // Only the low byte is kept: 0x1FF becomes 0xFF and -1 becomes 0xFF.
    for (const int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // A failed write or a file that could not be opened is reported by throwing after the write
    // attempt.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string hex(const Bytes& data) {
    std::string text;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i != 0) text += ' ';
        text += kyr::hexByte(data[i]);
    }
    return text;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    // getline drops each newline, so "a\nb\n" gives two lines and no empty third one.
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

fs::path corpusDir() { return fs::path(KYR_CORPUS_DIR); }

std::vector<fs::path> corpusGymFiles() {
    std::vector<fs::path> files;
    std::error_code ec;
    // Errors go to ec, so a missing or unreadable corpus folder yields an empty list instead of an
    // exception.
    if (!fs::is_directory(corpusDir(), ec)) return files;
    for (const auto& entry : fs::directory_iterator(corpusDir(), ec)) {
        if (entry.path().extension() == ".gym") files.push_back(entry.path());
    }
    // Sorting gives every run the same order, because directory iteration order is unspecified.
    std::sort(files.begin(), files.end());
    return files;
}

Bytes kyrconvStream(const fs::path& gym) {
    const ScratchDir dir;
    // kyrconv writes out.kyr into its working folder, the scratch folder here, and the file is
    // read before the folder goes away.
    if (runProgram(KYRCONV_EXE, {gym.string()}, dir.path()).exitStatus != 0) return {};
    return readFile(dir / "out.kyr");
}

ScratchDir::ScratchDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device seed;
    for (;;) {
        // Process id, a per-process counter and a random number keep concurrent test runs apart.
        path_ = fs::temp_directory_path() /
                ("kyrtest-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                 std::to_string(seed() % 100000));
        // create_directory returns false when the name already exists, so the loop tries a new
        // name until one is fresh.
        if (fs::create_directory(path_)) break;
    }
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // A test may have taken write access away; give it back so removal works.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    // Errors go to ec so the destructor never throws.
    fs::remove_all(path_, ec);
}

bool setImmutable(const fs::path& dir, bool on) {
    const std::string command = std::string("chattr ") + (on ? "+i '" : "-i '") + dir.string() + "' 2>/dev/null";
    // Zero only when the shell ran chattr and it succeeded, and chattr's error text is discarded.
    return std::system(command.c_str()) == 0;
}

// A file that cannot be opened yields an empty string.
static std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

// Starts `program` in `workDir` with standard input empty and its output
// going to `outPath` and `errPath`.
pid_t spawn(const std::string& program, const std::vector<std::string>& args, const fs::path& workDir,
            const fs::path& outPath, const fs::path& errPath, const std::vector<std::string>& environment) {
    // Unflushed output of this process would otherwise be written twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Setup failures in the child exit with 126; a failed execv exits with 127, so both show
        // up as exit statuses.
        if (::chdir(workDir.c_str()) != 0) ::_exit(126);
        if (!std::freopen("/dev/null", "r", stdin)) ::_exit(126);
        if (!std::freopen(outPath.c_str(), "w", stdout)) ::_exit(126);
        if (!std::freopen(errPath.c_str(), "w", stderr)) ::_exit(126);
        // putenv runs after the fork, so the added variables reach only the child.
        for (const auto& entry : environment) ::putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const fs::path& workDir) {
    const ScratchDir capture;
    const fs::path outPath = capture / "stdout";
    const fs::path errPath = capture / "stderr";
    RunResult result;
    // finishProgram waits for the child before the capture files are read, so all its output has
    // been written.
    result.exitStatus = finishProgram(spawn(program, args, workDir, outPath, errPath, {}));
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    return result;
}

pid_t startProgram(const std::string& program, const std::vector<std::string>& args, const fs::path& workDir,
                   const std::vector<std::string>& environment) {
    return spawn(program, args, workDir, "/dev/null", "/dev/null", environment);
}

int finishProgram(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A signal is reported as 128 plus its number, so SIGKILL (9) gives 137; any other status
    // gives -1.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int runAndSignal(const std::string& program, const std::vector<std::string>& args, const fs::path& workDir,
                 std::chrono::microseconds delay, int signal, const std::vector<std::string>& environment) {
    const pid_t pid = startProgram(program, args, workDir, environment);
    std::this_thread::sleep_for(delay);
    ::kill(pid, signal);  // a program that has ended, but is not yet waited for, ignores it
    return finishProgram(pid);
}

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    // Without an error code, a missing folder throws filesystem_error.
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kyrtest
