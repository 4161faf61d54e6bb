// The album page, checked by a strict HTML parser (tests/report/check_html.py,
// on Python's html.parser), and kyr build --report end to end.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "report/album_page.hpp"
#include "report_fixtures.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Stores the text's bytes unchanged, so the checker reads exactly what the renderer produced.
void writeText(const fs::path& path, const std::string& text) { kyrtest::writeFile(path, kyrtest::Bytes(text.begin(), text.end())); }

// The title and the first song's name and picture hold <, >, & and #, so every cell and link has
// to come out escaped for the strict parser to accept the page.
TEST(AlbumPage, IsStrictHtmlWithEachSongLinkedToItsPicture) {
    report::AlbumPage page;
    page.title = "album <&>";
    page.columns = {"song", "length", "stream", "module", "of stream", "verified", "warnings"};
    report::ModuleBytes bytes;
    bytes.header = 40;
    bytes.channels[0].frameOps = 300;
    bytes.channels[2].references = 50;
    // The second song has no picture, a failure message containing quotes and markup, and no
    // module bytes. The other two share one set of module bytes.
    page.songs = {
        {{"a <b> & #c.vgz", "1:02", "4000", "900", "22.5 %", "yes", "-"}, "a <b> & #c.svg", std::nullopt, bytes},
        {{"bad\xff\x01name.gym", "-", "-", "-", "-", "FAILED", "-"}, "", std::string("not a song: \"x\" & <y>"), std::nullopt},
        {{"plain.gym", "0:10", "100", "50", "50.0 %", "yes", "12 DAC writes dropped"}, "plain.svg", std::nullopt, bytes},
    };
    page.totals = {"total", "1:12", "4100", "950", "23.2 %", "2 of 3", "1 song with warnings"};
    page.options = {{"inputs", "songs/"}, {"partial keys", "off"}};

    kyrtest::ScratchDir dir;
    // The checker reports its findings as JSON on its output and exits 0 only when the page parses
    // strictly.
    writeText(dir / "index.html", report::renderAlbumPage(page));
    const auto check = reporttest::checkHtml(dir / "index.html");
    ASSERT_EQ(check.status, 0) << check.output;
    const json summary = json::parse(check.output);
    // The first picture's link comes back percent-encoded: spaces become %20, < and > become %3C
    // and %3E, & becomes %26 and # becomes %23. The failed song, whose picture name is empty,
    // gives no link.
    EXPECT_EQ(summary["links"], json({"a%20%3Cb%3E%20%26%20%23c.svg", "plain.svg"}));
    // There are three song rows, then two module-byte rows because only two songs carry module
    // bytes, then one row for each of the two options.
    EXPECT_EQ(summary["bodyRows"], json({3, 2, 2})) << "the table, the module bytes of the built songs, the options";
}

// The checker itself must refuse what a browser would only guess at.
TEST(AlbumPage, CheckerRefusesBrokenPages) {
    // A minimal valid page frame; each case below breaks exactly one rule inside it, or drops the
    // doctype.
    const std::string head = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>t</title></head><body>";
    const std::string tail = "</body></html>\n";
    const struct {
        const char* name;
        std::string page;
    } cases[] = {
        {"cell left open", head + "<table><tbody><tr><td>x</tr></tbody></table>" + tail},
        {"bare ampersand", head + "<p>a & b</p>" + tail},
        {"script", head + "<script>x()</script>" + tail},
        {"picture from another host", head + "<a href=\"http://example.org/a.svg\">a</a>" + tail},
        {"no doctype", "<html lang=\"en\"><head><meta charset=\"utf-8\"><title>t</title></head><body>" + tail},
        {"row outside a table", head + "<tr><td>x</td></tr>" + tail},
        {"slash on an element that is not void", head + "<p/>" + tail},
    };
    kyrtest::ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(dir / "page.html", c.page);
        EXPECT_EQ(reporttest::checkHtml(dir / "page.html").status, 1);
    }
    // This page is the same frame done right, which shows that the status 1 results above come
    // from the defects and not from the frame.
    writeText(dir / "page.html", head + "<p>fine &amp; well</p>" + tail);
    EXPECT_EQ(reporttest::checkHtml(dir / "page.html").status, 0);
}

// Lists the relative paths of all regular files under the folder, sorted so that two trees compare
// equal regardless of the order of traversal.
std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), dir).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Both demo songs have the stem "demo", one under songs/ and one under songs/sub/, so building
// both into one folder makes them collide on out/demo.kyc.
void writeSongs(const fs::path& dir) {
    const fs::path demo = fs::path(KYR_SOURCE_DIR) / "demo";
    fs::create_directories(dir / "songs" / "sub");
    kyrtest::writeFile(dir / "songs" / "demo.vgz", kyrtest::readFile(demo / "demo.vgz"));
    kyrtest::writeFile(dir / "songs" / "sub" / "demo.gym", kyrtest::readFile(demo / "demo.gym"));
}

// The same build runs in two identical folders, with and without --report. The report must leave
// the status, the console and the built modules exactly as they were.
TEST(KyrBuildReport, WritesPageAndPicturesAndChangesNothingElse) {
    kyrtest::ScratchDir plainDir, dir;
    writeSongs(plainDir.path());
    writeSongs(dir.path());
    const std::vector<std::string> songs{"songs/demo.vgz", "songs/sub/demo.gym"};
    std::vector<std::string> plainArgs{"build", "-q", "-o", "out"};
    plainArgs.insert(plainArgs.end(), songs.begin(), songs.end());
    std::vector<std::string> reportArgs{"build", "-q", "-o", "out", "--report", "album"};
    reportArgs.insert(reportArgs.end(), songs.begin(), songs.end());
    const auto plain = kyrtest::runProgram(KYR_EXE, plainArgs, plainDir.path());
    const auto reported = kyrtest::runProgram(KYR_EXE, reportArgs, dir.path());
    // Both songs want out/demo.kyc: the second fails, and the page says so.
    EXPECT_EQ(plain.exitStatus, 1);
    EXPECT_EQ(reported.exitStatus, plain.exitStatus);
    EXPECT_EQ(reported.out, plain.out);
    EXPECT_EQ(reported.err, plain.err);
    EXPECT_EQ(filesIn(dir / "out"), filesIn(plainDir / "out"));
    EXPECT_EQ(kyrtest::readFile(dir / "out" / "demo.kyc"), kyrtest::readFile(plainDir / "out" / "demo.kyc"));
    // Only the song that was built gets a picture; the failed one adds nothing to the album
    // folder.
    EXPECT_EQ(filesIn(dir / "album"), (std::vector<std::string>{"demo.svg", "index.html"}));

    const auto check = reporttest::checkHtml(dir / "album" / "index.html");
    ASSERT_EQ(check.status, 0) << check.output;
    const json summary = json::parse(check.output);
    EXPECT_EQ(summary["links"], json({"demo.svg"}));
    // Both songs get a table row, including the one that failed.
    EXPECT_EQ(summary["bodyRows"][0], 2);
    const std::string svg = [&] {
        const auto bytes = kyrtest::readFile(dir / "album" / "demo.svg");
        return std::string(bytes.begin(), bytes.end());
    }();
    EXPECT_TRUE(reporttest::renderSvg(svg));

    // The page and pictures are outputs too: kept unless --force.
    const auto page = kyrtest::readFile(dir / "album" / "index.html");
    // The album folder from the first run already holds index.html. Refusing it stops the whole
    // build before any module is written, and the existing page stays as it was.
    const auto again = kyrtest::runProgram(KYR_EXE, {"build", "-q", "--report", "album", "-o", "again", "songs/demo.vgz"}, dir.path());
    EXPECT_EQ(again.exitStatus, 1);
    EXPECT_NE(again.err.find("exists already (--force replaces it)"), std::string::npos) << again.err;
    EXPECT_FALSE(fs::exists(dir / "again" / "demo.kyc"));
    EXPECT_EQ(kyrtest::readFile(dir / "album" / "index.html"), page);
    const auto forced =
        kyrtest::runProgram(KYR_EXE, {"build", "-q", "--force", "--report", "album", "-o", "again", "songs/demo.vgz"}, dir.path());
    EXPECT_EQ(forced.exitStatus, 0) << forced.err;
    EXPECT_EQ(reporttest::checkHtml(dir / "album" / "index.html").status, 0);

    // A song whose outputs are up to date is not rebuilt, yet still drawn.
    const auto upToDate =
        kyrtest::runProgram(KYR_EXE, {"build", "-q", "--report", "album2", "-o", "again", "songs/demo.vgz"}, dir.path());
    EXPECT_EQ(upToDate.exitStatus, 0) << upToDate.err;
    EXPECT_EQ(kyrtest::readFile(dir / "album2" / "demo.svg"), kyrtest::readFile(dir / "album" / "demo.svg"));
}

}  // namespace

namespace {

// Modules built earlier: each finds its stream beside it, or its song among
// the files; the page says under which key rules it replays.
TEST(KyrInfoReport, PagesModulesWithTheirStreamOrSong) {
    // kept/ keeps the stream beside its module and was built with partial keys on.
    kyrtest::ScratchDir dir;
    writeSongs(dir.path());
    ASSERT_EQ(kyrtest::runProgram(KYR_EXE, {"build", "-q", "--keep-stream", "--partial-keys", "on", "-o", "kept", "songs/demo.vgz"},
                                  dir.path()).exitStatus, 0);
    ASSERT_EQ(kyrtest::runProgram(KYR_EXE, {"build", "-q", "-o", "bare", "songs/sub/demo.gym"}, dir.path()).exitStatus, 0);
    // After the rename, bare/song.kyc has no stream beside it, and its song is not among the files
    // given to kyr info.
    fs::rename(dir / "bare" / "demo.kyc", dir / "bare" / "song.kyc");

    const auto run = kyrtest::runProgram(KYR_EXE, {"info", "--report", "album", "kept/demo.kyc", "bare/song.kyc"}, dir.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(filesIn(dir / "album"), (std::vector<std::string>{"demo.svg", "index.html"}));
    const auto check = reporttest::checkHtml(dir / "album" / "index.html");
    ASSERT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(json::parse(check.output)["links"], json({"demo.svg"})) << "the module without a stream has no picture";

    // A song given where a module is expected fails the run before the album folder is created.
    const auto missing = kyrtest::runProgram(KYR_EXE, {"info", "--report", "album2", "songs/demo.vgz"}, dir.path());
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_FALSE(fs::exists(dir / "album2"));
}

}  // namespace
