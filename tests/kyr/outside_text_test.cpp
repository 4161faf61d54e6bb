// Names and titles in any encoding through kyr build: the JSON, the pictures
// and the album page parse, and the table shows each name recognisably.
// One build over every case (a song per case, its name and GYM title in
// the case's bytes); the cases check their own song in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "kyr/bytes.hpp"
#include "kyr/display_text.hpp"
#include "kyr/gym_format.hpp"
#include "test_support.hpp"
#include "xml_check.hpp"

namespace {

namespace fs = std::filesystem;
using kyrtest::Bytes;

struct TextCase {
    const char* name;
    std::string stem;   // the file name without ".gym", as bytes
    std::string title;  // the GYM header's song title, as bytes
    std::string stemText;   // how both are shown
    std::string titleText;
};

const TextCase CASES[] = {
    {"latin1", "caf\xE9", "Ol\xE9 Ol\xE9", "café", "Olé Olé"},
    {"shift_jis", "\x83\x5C\x83\x6A\x83\x62\x83\x4E", "\x82\xD5\x82\xE6\x82\xD5\x82\xE6\x92\xCA", "ソニック", "ぷよぷよ通"},
    {"invalid_utf8", "bad\xFF", "\xFE\xFF end", "badÿ", "þÿ end"},
    {"overlong", "nul\xC0\x80", "slash \xF0\x80\x80\xAF", "nulÀ€", "slash ð€€¯"},
    {"surrogate", "half\xED\xA0\x80", "\xED\xBF\xBF", "halfí\u00A0€", "í¿¿"},
    {"control_characters", "tab\there", "esc\x1B[31m red\x7F", "tab␉here", "esc␛[31m red␡"},
    {"utf8_stays", "Müller", "ソニック", "Müller", "ソニック"},
};

std::string hexOf(const std::string& bytes) {
    std::string hex;
    for (const char b : bytes) hex += kyr::hexByte(static_cast<unsigned char>(b));
    return hex;
}

// Three frames of a note on channel 1 behind a GYMX header with `title`.
Bytes songWithTitle(const std::string& title) {
    Bytes gym(kyr::GYM_HEADER_SIZE, 0);
    std::copy_n("GYMX", 4, gym.begin());
    std::copy_n(title.begin(), std::min(title.size(), kyr::GYM_TEXT_FIELD_SIZE - 1), gym.begin() + kyr::GYM_SONG_FIELD);
    for (const auto& command : {Bytes{0x01, 0xA4, 0x22}, Bytes{0x01, 0xA0, 0x69}, Bytes{0x01, 0x28, 0xF0}, Bytes{0x00},
                                Bytes{0x00}, Bytes{0x01, 0x28, 0x00}, Bytes{0x00}}) {
        gym.insert(gym.end(), command.begin(), command.end());
    }
    return gym;
}

class OutsideText : public testing::TestWithParam<TextCase> {
protected:
    struct Build {
        kyrtest::ScratchDir dir;
        kyrtest::RunResult json;
        kyrtest::RunResult table;
        nlohmann::json document;
    };

    static void SetUpTestSuite() {
        build_ = std::make_unique<Build>();
        const fs::path songs = build_->dir / "songs";
        fs::create_directories(songs);
        for (const auto& c : CASES) kyrtest::writeFile(songs / (c.stem + ".gym"), songWithTitle(c.title));
        build_->json = kyrtest::runProgram(KYR_EXE, {"build", "--json", "--report", "report", "songs"}, build_->dir.path());
        build_->table = kyrtest::runProgram(KYR_EXE, {"build", "-q", "--force", "-o", "again", "songs"}, build_->dir.path());
        build_->document = nlohmann::json::parse(build_->json.out, nullptr, false);
    }
    static void TearDownTestSuite() { build_.reset(); }

    static std::unique_ptr<Build> build_;
};

std::unique_ptr<OutsideText::Build> OutsideText::build_;

TEST_P(OutsideText, ReadsEverywhereAndShowsTheName) {
    const TextCase& c = GetParam();
    const Build& build = *build_;
    ASSERT_EQ(build.json.exitStatus, 0) << build.json.err;
    ASSERT_FALSE(build.document.is_discarded()) << build.json.out;

    // The JSON: the name and title as text, and their bytes wherever the text differs.
    const std::string name = c.stem + ".gym";
    const auto songs = build.document["songs"];
    const auto song = std::find_if(songs.begin(), songs.end(), [&](const nlohmann::json& s) {
        return s.value("inputHex", hexOf(s["input"].get<std::string>())) == hexOf(name);
    });
    ASSERT_NE(song, songs.end()) << build.json.out;
    EXPECT_EQ((*song)["input"], c.stemText + ".gym");
    EXPECT_EQ((*song)["title"], c.titleText);
    EXPECT_EQ(song->contains("inputHex"), c.stemText != c.stem);
    EXPECT_EQ(song->contains("titleHex"), c.titleText != c.title);
    if (song->contains("titleHex")) {
        EXPECT_EQ((*song)["titleHex"], hexOf(c.title));
    }
    EXPECT_TRUE((*song)["verified"].get<bool>());

    // The table: one row with the name and the title as shown.
    const auto lines = kyrtest::lines(build.table.out);
    const auto row = std::find_if(lines.begin(), lines.end(),
                                  [&](const std::string& line) { return line.rfind(c.stemText + ".gym ", 0) == 0; });
    ASSERT_NE(row, lines.end()) << build.table.out;
    EXPECT_NE(row->find(c.titleText), std::string::npos) << *row;
    EXPECT_TRUE(kyr::isValidUtf8(build.table.out));

    // The song's picture and the page read as XML.
    const auto picture = kyrtest::readFile(build.dir / "report" / (c.stem + ".svg"));
    const auto fault = kyrtest::xmlFault(std::string(picture.begin(), picture.end()));
    EXPECT_FALSE(fault) << *fault;
    const auto page = kyrtest::readFile(build.dir / "report" / "index.html");
    const std::string html(page.begin(), page.end());
    const auto pageFault = kyrtest::xmlFault(html);
    EXPECT_FALSE(pageFault) << *pageFault;
    EXPECT_NE(html.find(">" + c.stemText + ".gym<"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutsideText, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

}  // namespace
