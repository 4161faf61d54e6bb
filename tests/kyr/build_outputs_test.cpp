// Where kyr build writes, and what it leaves: outputs that never collide with
// inputs or with each other, re-runs that find their outputs up to date, and
// runs interrupted, run twice at once or failing that leave no part file and
// no song with only some of its outputs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "kyr/file_io.hpp"
#include "kyrbuild/build.hpp"
#include "kyrbuild/song_outputs.hpp"
#include "kyrformats/gzip.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using kyrtest::Bytes;
using kyrtest::runProgram;
using kyrtest::ScratchDir;

namespace {

Bytes demoFile(const char* name) { return kyrtest::readFile(fs::path(KYR_SOURCE_DIR) / "demo" / name); }

// Every file below `dir`, relative, with its bytes.
std::map<std::string, Bytes> treeOf(const fs::path& dir) {
    std::map<std::string, Bytes> tree;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) tree[fs::relative(entry.path(), dir).string()] = kyrtest::readFile(entry.path());
    }
    return tree;
}

bool anyPartFile(const fs::path& dir) {
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.path().extension() == ".part") return true;
    }
    return false;
}

nlohmann::json parseJson(const std::string& text) {
    const auto document = nlohmann::json::parse(text, nullptr, false);
    EXPECT_FALSE(document.is_discarded()) << text;
    return document;
}

// A rip folder as people keep them: two discs with a song of one name on
// each, VGM and VGZ, a GYM log, names in Japanese and German, and the files
// around the songs (a readme, a playlist, a cover).
void makeAlbum(const fs::path& album) {
    const Bytes vgz = demoFile("demo.vgz");
    const auto vgm = kyrformats::inflateGzip(vgz);
    ASSERT_TRUE(vgm.ok()) << vgm.errorMessage();
    fs::create_directories(album / "Disc 1");
    fs::create_directories(album / "Disc 2");
    kyrtest::writeFile(album / "Disc 1" / "pantry.vgm", vgm.bytes);
    kyrtest::writeFile(album / "Disc 2" / "pantry.vgz", vgz);
    kyrtest::writeFile(album / "ソニック.gym", demoFile("demo.gym"));
    kyrtest::writeFile(album / "Grüße.vgz", vgz);
    const std::string readme = "Ripped from the cartridge.\nTrack list in album.m3u.\n";
    kyrtest::writeFile(album / "readme.txt", Bytes(readme.begin(), readme.end()));
    const std::string playlist = "#EXTM3U\nDisc 1/pantry.vgm\nDisc 2/pantry.vgz\n";
    kyrtest::writeFile(album / "album.m3u", Bytes(playlist.begin(), playlist.end()));
    kyrtest::writeFile(album / "cover.png", kyrtest::bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D}));
}

const std::vector<std::string> ALBUM_SONGS{"Disc 1/pantry.vgm", "Disc 2/pantry.vgz", "Grüße.vgz", "ソニック.gym"};

std::vector<std::string> inputsOf(const nlohmann::json& document, const char* status) {
    std::vector<std::string> inputs;
    for (const auto& song : document["songs"]) {
        if (song["status"] == status) inputs.push_back(song["input"]);
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

// The album builds beside its songs with streams and previews, then builds
// again with status 0 and every song up to date, the folder as it was; -o
// mirrors the discs, so the two songs of one name do not collide.
TEST(KyrBuildAlbum, BuildsBesideItsSongsThenIsUpToDate) {
    const ScratchDir dir;
    makeAlbum(dir / "album");
    const std::vector<std::string> args{"build", "--json", "--keep-stream", "--preview", "album"};
    const auto first = runProgram(KYR_EXE, args, dir.path());
    ASSERT_EQ(first.exitStatus, 0) << first.out << first.err;
    const auto built = parseJson(first.out);
    EXPECT_EQ(inputsOf(built, "built"), ALBUM_SONGS);
    EXPECT_EQ(built["passedOver"].size(), 3u) << built["passedOver"];
    const auto tree = treeOf(dir / "album");
    for (const char* output : {"Disc 1/pantry.kyc", "Disc 1/pantry.kyr", "Disc 1/pantry.preview.vgm",
                               "Disc 2/pantry.kyc", "Grüße.preview.vgm", "ソニック.kyc", "ソニック.kyr"}) {
        EXPECT_EQ(tree.count(output), 1u) << output;
    }
    EXPECT_EQ(tree.size(), 4u * 4 + 3);

    const auto second = runProgram(KYR_EXE, args, dir.path());
    ASSERT_EQ(second.exitStatus, 0) << second.out << second.err;
    const auto again = parseJson(second.out);
    EXPECT_EQ(inputsOf(again, "upToDate"), ALBUM_SONGS);
    EXPECT_EQ(again["failed"], 0);
    EXPECT_TRUE(treeOf(dir / "album") == tree);
    const auto table = runProgram(KYR_EXE, {"build", "--keep-stream", "--preview", "album"}, dir.path());
    EXPECT_EQ(table.exitStatus, 0);
    EXPECT_NE(table.out.find("0 of 4 songs converted, 4 up to date\n"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("3 files passed over: album.m3u (not a song), cover.png (not a song), readme.txt (not a "
                             "song)\n"),
              std::string::npos)
        << table.out;

    for (int run = 0; run < 2; ++run) {
        const auto out = runProgram(KYR_EXE, {"build", "--json", "-o", "out", "album"}, dir.path());
        ASSERT_EQ(out.exitStatus, 0) << out.out << out.err;
        EXPECT_EQ(inputsOf(parseJson(out.out), run == 0 ? "built" : "upToDate"), ALBUM_SONGS);
    }
    EXPECT_EQ(kyrtest::readFile(dir / "out" / "Disc 2" / "pantry.kyc"), tree.at("Disc 2/pantry.kyc"));
    EXPECT_EQ(treeOf(dir / "out").size(), 4u);
}

// No output of a song is ever one of the inputs: the preview of a VGM has a
// name of its own, and a stream kept beside itself is the input already.
TEST(KyrBuild, OutputsNeverCollideWithInputs) {
    const struct {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> newFiles;
        const char* message;
    } cases[] = {
        {{"--preview", "song.vgm"}, 0, {"song.kyc", "song.preview.vgm"}, ""},
        {{"--keep-stream", "--preview", "song.kyr"}, 0, {"song.kyc", "song.preview.vgm"}, ""},
        {{"--keep-stream", "--title", "T", "song.kyr"}, 1, {}, "the input itself"},
        {{"--keep-stream", "song.vgm", "song.kyr"}, 1, {}, "an input of this run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const ScratchDir dir;
        const auto vgm = kyrformats::inflateGzip(demoFile("demo.vgz"));
        kyrtest::writeFile(dir / "song.vgm", vgm.bytes);
        ASSERT_EQ(runProgram(KYR_EXE, {"build", "--keep-stream", "-o", "made", "song.vgm"}, dir.path()).exitStatus, 0);
        fs::copy_file(dir / "made" / "song.kyr", dir / "song.kyr");
        fs::remove_all(dir / "made");
        const auto before = treeOf(dir.path());
        std::vector<std::string> args{"build"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = runProgram(KYR_EXE, args, dir.path());
        EXPECT_EQ(run.exitStatus, c.status) << run.out << run.err;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
        auto after = treeOf(dir.path());
        for (const auto& [name, bytes] : before) {
            EXPECT_TRUE(after[name] == bytes) << name << " changed";
            after.erase(name);
        }
        std::vector<std::string> made;
        for (const auto& [name, bytes] : after) made.push_back(name);
        EXPECT_EQ(made, c.newFiles);
    }
}

// An output counts as up to date when it is newer than its song, was made
// with the same options and holds the bytes it was written with; anything
// else there fails the song without --force.
TEST(KyrBuild, ReRunsTellUpToDateFromStale) {
    const ScratchDir dir;
    kyrtest::writeFile(dir / "demo.vgz", demoFile("demo.vgz"));
    auto build = [&](std::vector<std::string> options) {
        options.insert(options.begin(), "build");
        options.push_back("demo.vgz");
        return runProgram(KYR_EXE, options, dir.path());
    };
    ASSERT_EQ(build({}).exitStatus, 0);
    const Bytes module = kyrtest::readFile(dir / "demo.kyc");
    const auto same = build({});
    EXPECT_EQ(same.exitStatus, 0);
    EXPECT_NE(same.out.find("up to date"), std::string::npos) << same.out;

    const auto other = build({"--best"});
    EXPECT_EQ(other.exitStatus, 1);
    EXPECT_NE(other.out.find("demo.kyc exists already, made with other options (--force replaces it)"),
              std::string::npos)
        << other.out;

    // A stream asked for later: the module stays, the stream is added.
    const auto more = build({"--keep-stream", "--json"});
    ASSERT_EQ(more.exitStatus, 0) << more.out;
    EXPECT_EQ(parseJson(more.out)["songs"][0]["outputs"], nlohmann::json::parse(R"(["demo.kyr"])"));

    // Bytes rewritten in place keep the file's record: its size and checksum
    // tell; the same bytes back make it kyr build's own again.
    auto rewriteInPlace = [&](const Bytes& bytes) {
        std::ofstream out(dir / "demo.kyc", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    Bytes changed = module;
    changed.back() ^= 0x01;
    rewriteInPlace(changed);
    const auto rewritten = build({});
    EXPECT_EQ(rewritten.exitStatus, 1);
    EXPECT_NE(rewritten.out.find("demo.kyc exists already, changed since kyr build wrote it (--force replaces it)"),
              std::string::npos)
        << rewritten.out;
    rewriteInPlace(module);
    EXPECT_EQ(build({}).exitStatus, 0);

    fs::last_write_time(dir / "demo.kyc", fs::last_write_time(dir / "demo.vgz") - std::chrono::seconds(10));
    const auto older = build({});
    EXPECT_EQ(older.exitStatus, 1);
    EXPECT_NE(older.out.find("demo.kyc exists already, older than its song"), std::string::npos) << older.out;

    const auto forced = build({"--force", "--best"});
    EXPECT_EQ(forced.exitStatus, 0) << forced.out;
    EXPECT_EQ(build({"--best"}).exitStatus, 0);
    EXPECT_EQ(build({"--force"}).exitStatus, 0);
    EXPECT_EQ(kyrtest::readFile(dir / "demo.kyc"), module);
}

// A song's files are published together: when one cannot be, none of the
// others stays, nor a folder made for them, nor a part file.
TEST(SongOutputs, PublishedTogetherOrNone) {
    const ScratchDir dir;
    kyrbuild::PublicationGate gate;
    const Bytes bytes = kyrtest::bytes({1, 2, 3});
    kyrtest::writeFile(dir / "taken.kyr", kyrtest::bytes({9}));
    kyrtest::writeFile(dir / "blocker", kyrtest::bytes({9}));
    const struct {
        const char* name;
        std::vector<std::string> files;
        const char* error;
    } cases[] = {
        {"an output exists", {"new/deeper/taken.kyc", "taken.kyr"}, "taken.kyr exists already"},
        {"a file cannot be made", {"new/deeper/a.kyc", "blocker/a.kyr"}, "blocker/a.kyr': Not a directory"},
    };
    const auto before = treeOf(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<kyrbuild::OutputBytes> files;
        for (const auto& file : c.files) files.push_back({dir / file, bytes});
        const auto error = kyrbuild::publishOutputs(files, false, "record", gate);
        ASSERT_TRUE(error.has_value());
        EXPECT_NE(error->find(c.error), std::string::npos) << *error;
        EXPECT_TRUE(treeOf(dir.path()) == before);
        EXPECT_FALSE(fs::exists(dir / "new"));
    }

    // Published, and found up to date under the same record only.
    kyrbuild::SongPlan plan{dir / "blocker", "blocker", {{kyrbuild::OutputKind::module, dir / "sub" / "b.kyc"}}, {}, 0};
    EXPECT_FALSE(kyrbuild::publishOutputs({{dir / "sub" / "b.kyc", bytes}}, false, "record", gate).has_value());
    EXPECT_EQ(kyrtest::readFile(dir / "sub" / "b.kyc"), bytes);
    EXPECT_TRUE(kyrbuild::findExistingOutputs(plan, "record").allUpToDate());
    EXPECT_TRUE(kyrbuild::findExistingOutputs(plan, "other").blocker.has_value());
    EXPECT_FALSE(anyPartFile(dir.path()));
}

// Every option that changes what a song's outputs hold gives a build record
// of its own, so an output made under other options is never up to date.
TEST(SongOutputs, EachOptionGivesItsOwnRecord) {
    const auto with = [](auto set) {
        kyrbuild::BuildOptions options;
        set(options);
        return kyrbuild::buildRecord(options);
    };
    const std::vector<std::string> records{
        with([](auto&) {}),
        with([](auto& o) { o.best = true; }),
        with([](auto& o) { o.keyRules.partialKeys = kyr::PartialKeys::keyedOn; }),
        with([](auto& o) { o.keyRules.partialKeys = kyr::PartialKeys::keyedOnFromSilence; }),
        with([](auto& o) { o.keyRules.rekeySounding = false; }),
        with([](auto& o) { o.clock = kyr::TargetClock::fromHz(4000000); }),
        with([](auto& o) { o.clock = kyr::TargetClock::fromHz(3993600); }),
        with([](auto& o) { o.overrides.title = "a"; }),
        with([](auto& o) { o.overrides.author = "a"; }),
        with([](auto& o) { o.overrides.loopFrame = 10; }),
        with([](auto& o) { o.overrides.noLoop = true; }),
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        for (std::size_t j = i + 1; j < records.size(); ++j) EXPECT_NE(records[i], records[j]) << i << " and " << j;
    }
    EXPECT_EQ(with([](auto&) {}), with([](auto& o) { o.force = true; })) << "--force changes no output";
}

// A signal that ends the run waits while a song publishes: the song's files
// are put in place, then the program ends with the signal, leaving no part file.
TEST(PublicationGate, ASignalWaitsForThePublishingSong) {
    const ScratchDir dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        kyrbuild::PublicationGate gate;
        gate.endRunOnSignals();
        auto held = gate.enter();
        kyr::OutputFile out(dir / "song.kyc", {.existing = kyr::ExistingTarget::keep});
        out.write(Bytes(100000, 5));
        (void)!::write(ready[1], "x", 1);
        ::usleep(200000);  // the signal arrives meanwhile
        out.commit();
        held.unlock();
        ::sleep(10);
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(kyrtest::namesIn(dir.path()), std::vector<std::string>{"song.kyc"});
    EXPECT_EQ(kyrtest::readFile(dir / "song.kyc"), Bytes(100000, 5));
}

// -o is checked before any song is built, with the system's own words.
TEST(KyrBuild, OutputFolderIsCheckedFirst) {
    const ScratchDir dir;
    kyrtest::writeFile(dir / "demo.vgz", demoFile("demo.vgz"));
    kyrtest::writeFile(dir / "file", kyrtest::bytes({0}));
    fs::create_directories(dir / "locked");
    const bool locked = kyrtest::setImmutable(dir / "locked", true);
    const struct {
        const char* output;
        int status;
        const char* message;
    } cases[] = {
        {"file", 2, "kyr build: -o file is a file, not a folder\n"},
        {"file/out", 1, "kyr build: cannot make the output folder 'file/out': Not a directory\n"},
        {"locked", 1, "kyr build: cannot write into the output folder 'locked': Operation not permitted\n"},
        {"locked/out", 1, "kyr build: cannot make the output folder 'locked/out': Operation not permitted\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        if (std::string(c.output).starts_with("locked") && !locked) continue;
        const auto run = runProgram(KYR_EXE, {"build", "-o", c.output, "demo.vgz"}, dir.path());
        EXPECT_EQ(run.exitStatus, c.status);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
    }
    if (locked) kyrtest::setImmutable(dir / "locked", false);
    EXPECT_EQ(kyrtest::namesIn(dir.path()), (std::vector<std::string>{"demo.vgz", "file", "locked"}));
}

// Interrupted at any moment, with two workers: no part file, and every song
// has all of its outputs or none.
TEST(KyrBuildSlow, InterruptedRunsLeaveNoPartFilesAndNoHalfSongs) {
    const ScratchDir dir;
    fs::create_directories(dir / "songs");
    for (int song = 0; song < 8; ++song) {
        kyrtest::writeFile(dir / "songs" / ("song" + std::to_string(song) + ".vgz"), demoFile("demo.vgz"));
    }
    int interrupted = 0;
    for (int run = 0; run < 40; ++run) {
        fs::remove_all(dir / "out");
        const int status = kyrtest::runAndSignal(
            KYR_EXE, {"build", "-q", "-j", "2", "--keep-stream", "--preview", "-o", "out", "songs"}, dir.path(),
            std::chrono::microseconds(2000 * run), run % 2 == 0 ? SIGINT : SIGTERM);
        if (status == 128 + SIGINT || status == 128 + SIGTERM) ++interrupted;
        if (!fs::exists(dir / "out")) continue;
        std::map<std::string, int> outputsOfSong;
        for (const auto& name : kyrtest::namesIn(dir / "out")) {
            ASSERT_FALSE(name.ends_with(".part")) << name << " after run " << run;
            ++outputsOfSong[name.substr(0, name.find('.'))];
        }
        for (const auto& [song, count] : outputsOfSong) EXPECT_EQ(count, 3) << song << " after run " << run;
    }
    EXPECT_GT(interrupted, 0);
}

// Two runs into one folder at once: neither replaces the other's files, and
// each song ends with one complete set of outputs.
TEST(KyrBuildSlow, TwoRunsAtOnceNeverReplaceEachOther) {
    const ScratchDir dir;
    fs::create_directories(dir / "songs");
    for (int song = 0; song < 12; ++song) {
        kyrtest::writeFile(dir / "songs" / ("song" + std::to_string(song) + ".vgz"), demoFile("demo.vgz"));
    }
    for (int round = 0; round < 3; ++round) {
        fs::remove_all(dir / "out");
        const std::vector<std::string> args{"build", "-q", "-j", "1", "--keep-stream", "-o", "out", "songs"};
        const pid_t first = kyrtest::startProgram(KYR_EXE, args, dir.path());
        const pid_t second = kyrtest::startProgram(KYR_EXE, args, dir.path());
        const int firstStatus = kyrtest::finishProgram(first);
        const int secondStatus = kyrtest::finishProgram(second);
        EXPECT_TRUE(firstStatus == 0 || firstStatus == 1) << firstStatus;
        EXPECT_TRUE(secondStatus == 0 || secondStatus == 1) << secondStatus;
        const auto names = kyrtest::namesIn(dir / "out");
        EXPECT_EQ(names.size(), 24u);
        for (const auto& name : names) EXPECT_FALSE(name.ends_with(".part")) << name;
        const Bytes module = kyrtest::readFile(dir / "out" / "song0.kyc");
        for (int song = 1; song < 12; ++song) {
            EXPECT_EQ(kyrtest::readFile(dir / "out" / ("song" + std::to_string(song) + ".kyc")), module);
        }
    }
}

}  // namespace
