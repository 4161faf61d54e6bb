// Measures both programs and the fast against the exhaustive search of
// passes 3 and 4, on inputs it builds from the corpus of GYM logs:
// each song, songs of 15, 30 and 60 minutes joined from their commands, and a
// generated worst case (one phrase repeated for ten minutes).  kyrpak exits
// with 3 where the codes outgrow the module's 16-bit offsets; its time is
// still that of the whole compilation.
//
// With --best it compares the modules of the default passes with those of
// --best (bestChannelCode) on the same inputs and on a stream of the songs
// joined up to the 16 MiB input limit: bytes, ratio, the time and peak memory
// of compiling all six channels with --best (passes 1 and 2 included, in a
// fresh process), and the bytes of each op kind.
//
//   kyrbench [--corpus DIR] [--no-exhaustive-over MINUTES] [--best]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "kyr/bytes.hpp"
#include "kyr/gym_format.hpp"
#include "kyr/stream_format.hpp"
#include "kyrconv/gym_decode.hpp"
#include "kyrconv/stream_rewrite.hpp"
#include "kyrpak/best_parse.hpp"
#include "kyr/channel_code.hpp"
#include "kyrpak/console.hpp"
#include "kyrpak/driver.hpp"
#include "kyrpak/module.hpp"
#include "kyrpak/passes.hpp"

namespace fs = std::filesystem;
using kyr::Bytes;
using Clock = std::chrono::steady_clock;

namespace {

using kyr::GYM_HEADER_SIZE;
constexpr int FRAMES_PER_MINUTE = 60 * kyr::FRAMES_PER_SECOND;

struct Song {
    std::string name;
    Bytes gym;
    int frames = 0;
};

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of a command the walk read.
std::span<const std::uint8_t> commandBytes(const Bytes& gym, const kyr::GymCommand& command) {
    return std::span<const std::uint8_t>(gym).subspan(command.position, kyr::gymCommandLength(gym[command.position]));
}

int countFrames(const Bytes& gym) {
    kyr::GymWalk walk(gym, GYM_HEADER_SIZE);
    kyr::GymCommand command;
    while (walk.next(command)) {}
    return static_cast<int>(walk.frames());
}

// The commands of the corpus songs, one after another, until `frames` waits.
Song joinSongs(const std::vector<Song>& songs, int minutes) {
    Song joined{std::to_string(minutes) + "-minute song", Bytes(songs.front().gym.begin(),
                                                                songs.front().gym.begin() + GYM_HEADER_SIZE), 0};
    const int target = minutes * FRAMES_PER_MINUTE;
    for (std::size_t i = 0; joined.frames < target; i = (i + 1) % songs.size()) {
        const Bytes& gym = songs[i].gym;
        kyr::GymWalk walk(gym, GYM_HEADER_SIZE);
        kyr::GymCommand command;
        while (joined.frames < target && walk.next(command)) {
            const auto bytes = commandBytes(gym, command);
            joined.gym.insert(joined.gym.end(), bytes.begin(), bytes.end());
            joined.frames += command.kind == kyr::GymCommandKind::wait;
        }
    }
    return joined;
}

// One four-second phrase of the first song, repeated for ten minutes: long
// exact repeats everywhere, the hardest case for the searches.
Song repeatedPhrase(const Song& song) {
    // The phrase starts ten seconds in, past any silent introduction.
    Bytes phrase;
    int frames = 0;
    int skipped = 0;
    kyr::GymWalk walk(song.gym, GYM_HEADER_SIZE);
    kyr::GymCommand command;
    while (frames < 240 && walk.next(command)) {
        const bool wait = command.kind == kyr::GymCommandKind::wait;
        if (skipped >= 600) {
            const auto bytes = commandBytes(song.gym, command);
            phrase.insert(phrase.end(), bytes.begin(), bytes.end());
            frames += wait;
        } else {
            skipped += wait;
        }
    }
    Song worst{"worst case: 4 s phrase x 150", Bytes(song.gym.begin(), song.gym.begin() + GYM_HEADER_SIZE), 0};
    for (int i = 0; i < 150 && frames > 0; ++i) {
        worst.gym.insert(worst.gym.end(), phrase.begin(), phrase.end());
        worst.frames += frames;
    }
    return worst;
}

Bytes convert(const Bytes& gym) {
    const auto decoded = kyrconv::decodeGym(gym, kyr::gymCommandStart(gym));
    const Bytes sorted = kyrconv::sortChips(decoded.stream);
    Bytes final = kyrconv::keepLastWrites(sorted);
    final.push_back(kyr::STREAM_END);
    return final;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct ProcessCost {
    double seconds = 0;
    long peakKiB = 0;
    int status = -1;
};

// What a fresh instance of this program printed, and its own peak memory.
struct SelfRun {
    std::string report;
    long peakKiB = 0;
};

// Runs this program again with `args`: a child forked from this (large)
// process would count this process's pages in its peak, so measuring is done
// by a fresh instance.
SelfRun runSelf(const std::string& self, const std::vector<std::string>& args) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        std::vector<char*> argv{const_cast<char*>(self.c_str())};
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(self.c_str(), argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    SelfRun run;
    char buffer[256];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) run.report.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.peakKiB = usage.ru_maxrss;
    return run;
}

// Runs a program in `dir` with its output discarded and reports its wall
// time and peak memory, through a fresh instance started with --measure.
ProcessCost runProcess(const std::string& self, const std::string& exe, const std::string& arg, const fs::path& dir) {
    const SelfRun run = runSelf(self, {"--measure", exe, arg, dir.string()});
    ProcessCost cost;
    std::sscanf(run.report.c_str(), "%lf %ld %d", &cost.seconds, &cost.peakKiB, &cost.status);
    return cost;
}

// The --measure mode: runs one program and prints "seconds peakKiB status".
int measureChild(const char* exe, const char* arg, const char* dir) {
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir) != 0) _exit(126);
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr) ||
            !std::freopen("/dev/null", "r", stdin)) {
            _exit(126);
        }
        execl(exe, exe, arg, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    std::printf("%f %ld %d\n", seconds(Clock::now() - start), usage.ru_maxrss,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}

struct SearchCost {
    double seconds = 0;
    Bytes output;  // all six final codes, for the identity check
};

template <typename Pass3, typename Pass4>
SearchCost timeSearch(const std::vector<Bytes>& slid, Pass3 pass3, Pass4 pass4) {
    SearchCost cost;
    kyrpak::StringConsole console;
    kyrpak::Statistics stats;
    const auto start = Clock::now();
    for (const Bytes& code : slid) {
        const Bytes final = pass4(pass3(code, stats, console), stats, console);
        cost.output.insert(cost.output.end(), final.begin(), final.end());
    }
    cost.seconds = seconds(Clock::now() - start);
    return cost;
}

void measure(const std::string& self, const Song& song, const fs::path& scratch, bool withExhaustive) {
    const Bytes stream = convert(song.gym);
    std::vector<Bytes> slid;
    std::size_t codeBytes = 0;
    {
        kyrpak::StringConsole console;
        kyrpak::Statistics stats;
        for (int channel = 0; channel < kyr::CHANNEL_COUNT; ++channel) {
            slid.push_back(kyrpak::slidePass(kyrpak::compileChannelEvents(stream, channel, stats, console), stats,
                                             console));
            codeBytes += slid.back().size();
        }
    }
    const SearchCost fast = timeSearch(slid, kyrpak::repeatBlockPass, kyrpak::backReferencePass);
    SearchCost exhaustive;
    if (withExhaustive) {
        exhaustive = timeSearch(slid, kyrpak::repeatBlockPassExhaustive, kyrpak::backReferencePassExhaustive);
    }

    const fs::path gymPath = scratch / "song.gym";
    std::ofstream(gymPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(song.gym.data()), static_cast<std::streamsize>(song.gym.size()));
    const ProcessCost conv = runProcess(self, KYRCONV_EXE, gymPath.string(), scratch);
    const ProcessCost pak = runProcess(self, KYRPAK_EXE, "out.kyr", scratch);

    std::printf("%-32s %7.1f min %9zu B code | passes 3+4: fast %8.4f s", song.name.c_str(),
                song.frames / double(FRAMES_PER_MINUTE), codeBytes, fast.seconds);
    if (withExhaustive) {
        std::printf(", exhaustive %9.3f s, ratio %7.1f, %s", exhaustive.seconds,
                    exhaustive.seconds / std::max(fast.seconds, 1e-9),
                    exhaustive.output == fast.output ? "identical" : "DIFFERENT");
    } else {
        std::printf(", exhaustive skipped");
    }
    std::printf(" | kyrconv %6.3f s %6ld KiB exit %d | kyrpak %6.3f s %6ld KiB exit %d\n", conv.seconds, conv.peakKiB,
                conv.status, pak.seconds, pak.peakKiB, pak.status);
    std::fflush(stdout);
}


// --best against the default passes.

// Bytes of a module's channel codes by op kind.
struct OpKindBytes {
    std::array<long long, 7> bytes{};  // frame ops, slides, waits, marks, short refs, long refs, repeat blocks
    static constexpr std::array<const char*, 7> NAMES = {"frame ops", "slides",     "waits",        "marks",
                                                         "short refs", "long refs", "repeat blocks"};

    void add(std::span<const std::uint8_t> code) {
        for (std::size_t pos = 0; pos < code.size();) {
            const std::uint8_t b = code[pos];
            const int length = kyr::opLength(b);
            const std::size_t kind = b == kyr::OP_SHORT_REFERENCE    ? 4
                                     : b == kyr::OP_LONG_REFERENCE   ? 5
                                     : b == kyr::OP_REPEAT_BLOCK     ? 6
                                     : b == kyr::OP_LOOP_MARK || b == kyr::OP_END_MARK ? 3
                                     : b >= kyr::OP_WAIT_MAX         ? 2
                                     : b >= 0xC0                        ? 1
                                                                        : 0;
            bytes[kind] += length;
            pos += static_cast<std::size_t>(length);
        }
    }
    void add(const OpKindBytes& other) {
        for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] += other.bytes[k];
    }
};

struct ModuleCodes {
    std::array<Bytes, kyrpak::CHANNEL_COUNT> codes;
    long long moduleBytes = 0;  // header, three empty strings and the six codes
    OpKindBytes kinds;
};

// The six channel codes of `stream` (no header), by the default passes or by --best.
ModuleCodes compileCodes(std::span<const std::uint8_t> stream, bool best) {
    ModuleCodes out;
    kyrpak::StringConsole console;
    kyrpak::Statistics stats;
    out.moduleBytes = static_cast<long long>(kyr::moduleHeaderSize(kyr::headerStringAreaSize(false, 0)));
    for (int channel = 0; channel < kyrpak::CHANNEL_COUNT; ++channel) {
        const Bytes slid =
            kyrpak::slidePass(kyrpak::compileChannelEvents(stream, channel, stats, console), stats, console);
        Bytes& code = out.codes[static_cast<std::size_t>(channel)];
        code = best ? kyrpak::bestChannelCode(slid, stats, console).code
                    : kyrpak::backReferencePass(kyrpak::repeatBlockPass(slid, stats, console), stats, console);
        out.moduleBytes += static_cast<long long>(code.size());
        out.kinds.add(code);
    }
    return out;
}

// Whether a player can find every channel: channel 5 starts within 16 bits.
bool fitsOneModule(long long moduleBytes, long long lastCodeBytes) {
    return moduleBytes - lastCodeBytes <= kyr::MAX_CHANNEL_OFFSET;
}

// The --best-child mode: compiles the stream in FILE with --best and prints
// "seconds moduleBytes lastCodeBytes" and the bytes by op kind.
int bestChild(const char* file) {
    const Bytes stream = readFile(file);
    const auto start = Clock::now();
    const ModuleCodes best = compileCodes(stream, true);
    std::printf("%f %lld %zu", seconds(Clock::now() - start), best.moduleBytes, best.codes.back().size());
    for (const long long b : best.kinds.bytes) std::printf(" %lld", b);
    std::printf("\n");
    return 0;
}

struct BestRun {
    double seconds = 0;
    long peakKiB = 0;
    long long moduleBytes = 0;
    long long lastCodeBytes = 0;
    OpKindBytes kinds;
};

// Runs --best-child in a fresh process and reads its report and peak memory.
BestRun runBestChild(const std::string& self, const fs::path& streamFile) {
    const SelfRun child = runSelf(self, {"--best-child", streamFile.string()});
    const std::string& report = child.report;
    BestRun run;
    run.peakKiB = child.peakKiB;
    auto& k = run.kinds.bytes;
    std::sscanf(report.c_str(), "%lf %lld %lld %lld %lld %lld %lld %lld %lld %lld", &run.seconds, &run.moduleBytes,
                &run.lastCodeBytes, &k[0], &k[1], &k[2], &k[3], &k[4], &k[5], &k[6]);
    return run;
}

struct BestTotals {
    long long defaultBytes = 0;
    long long bestBytes = 0;
    OpKindBytes defaultKinds;
    OpKindBytes bestKinds;
};

void printKinds(const char* title, const BestTotals& totals) {
    std::printf("%s: bytes by op kind, default -> --best\n", title);
    for (std::size_t k = 0; k < OpKindBytes::NAMES.size(); ++k) {
        std::printf("  %-14s %9lld -> %9lld\n", OpKindBytes::NAMES[k], totals.defaultKinds.bytes[k],
                    totals.bestKinds.bytes[k]);
    }
}

void measureBest(const std::string& self, const std::string& name, double minutes, const Bytes& stream,
                 const fs::path& scratch, BestTotals& totals) {
    const fs::path streamFile = scratch / "best.kyr";
    std::ofstream(streamFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    const ModuleCodes passes = compileCodes(stream, false);
    const BestRun best = runBestChild(self, streamFile);
    const bool fits = fitsOneModule(best.moduleBytes, best.lastCodeBytes);
    std::printf("%-32s %7.1f min %9zu B stream | default %9lld B | --best %9lld B  %6.2f %% smaller | %7.3f s %8ld KiB%s\n",
                name.c_str(), minutes, stream.size(), passes.moduleBytes, best.moduleBytes,
                100.0 * static_cast<double>(passes.moduleBytes - best.moduleBytes) / static_cast<double>(passes.moduleBytes),
                best.seconds, best.peakKiB, fits ? "" : " (no module: beyond 16-bit offsets)");
    std::fflush(stdout);
    totals.defaultBytes += passes.moduleBytes;
    totals.bestBytes += best.moduleBytes;
    totals.defaultKinds.add(passes.kinds);
    totals.bestKinds.add(best.kinds);
}

// Converted songs, one after another, up to the 16 MiB input limit of kyrpak.
Bytes streamNearInputLimit(const std::vector<Song>& songs) {
    Bytes stream;
    for (std::size_t i = 0;; i = (i + 1) % songs.size()) {
        Bytes next = convert(songs[i].gym);
        next.pop_back();  // its end code; the stream ends with the last one's
        if (static_cast<long long>(stream.size() + next.size() + 1) > kyrpak::MAX_INPUT_SIZE) break;
        stream.insert(stream.end(), next.begin(), next.end());
    }
    stream.push_back(kyr::STREAM_END);
    return stream;
}

void compareBest(const std::string& self, const std::vector<Song>& songs, const std::vector<Song>& generated,
                 const fs::path& scratch) {
    BestTotals corpus;
    for (const Song& song : songs) {
        measureBest(self, song.name, song.frames / double(FRAMES_PER_MINUTE), convert(song.gym), scratch, corpus);
    }
    std::printf("%-32s %7s     %9s   | default %9lld B | --best %9lld B  %6.2f %% smaller\n", "corpus total", "", "",
                corpus.defaultBytes, corpus.bestBytes,
                100.0 * static_cast<double>(corpus.defaultBytes - corpus.bestBytes) / static_cast<double>(corpus.defaultBytes));
    printKinds("corpus", corpus);

    BestTotals others;
    for (const Song& song : generated) {
        measureBest(self, song.name, song.frames / double(FRAMES_PER_MINUTE), convert(song.gym), scratch, others);
    }
    const Bytes limit = streamNearInputLimit(songs);
    measureBest(self, "songs joined to the input limit", 0, limit, scratch, others);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--measure") == 0) return measureChild(argv[2], argv[3], argv[4]);
    if (argc == 3 && std::strcmp(argv[1], "--best-child") == 0) return bestChild(argv[2]);
    const std::string self = fs::canonical("/proc/self/exe").string();
    fs::path corpus = KYR_CORPUS_DIR;
    double exhaustiveLimitMinutes = 1e9;
    bool best = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--best") == 0) {
            best = true;
        } else if (std::strcmp(argv[i], "--corpus") == 0 && i + 1 < argc) {
            corpus = argv[++i];
        } else if (std::strcmp(argv[i], "--no-exhaustive-over") == 0 && i + 1 < argc) {
            exhaustiveLimitMinutes = std::stod(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: kyrbench [--corpus DIR] [--no-exhaustive-over MINUTES] [--best]\n");
            return 2;
        }
    }
    std::vector<Song> songs;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(corpus, ec)) {
        if (entry.path().extension() != ".gym") continue;
        Song song{entry.path().filename().string(), readFile(entry.path()), 0};
        if (song.gym.size() <= GYM_HEADER_SIZE) continue;
        song.frames = countFrames(song.gym);
        songs.push_back(std::move(song));
    }
    if (songs.empty()) {
        std::fprintf(stderr, "kyrbench: no GYM files in %s\n", corpus.c_str());
        return 1;
    }
    std::sort(songs.begin(), songs.end(), [](const Song& a, const Song& b) { return a.name < b.name; });

    std::vector<Song> generated;
    for (const int minutes : {15, 30, 60}) generated.push_back(joinSongs(songs, minutes));
    generated.push_back(repeatedPhrase(songs.front()));
    std::vector<Song> inputs = songs;
    inputs.insert(inputs.end(), generated.begin(), generated.end());

    const fs::path scratch = fs::temp_directory_path() / ("kyrbench-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    if (best) {
        compareBest(self, songs, generated, scratch);
        fs::remove_all(scratch, ec);
        return 0;
    }
    for (const Song& song : inputs) {
        measure(self, song, scratch, song.frames / double(FRAMES_PER_MINUTE) <= exhaustiveLimitMinutes);
    }
    fs::remove_all(scratch, ec);
    return 0;
}
