// Names, tags and messages of any bytes through everything that shows them:
// kyr build's table and JSON, a song's picture and the album page.
//
// Input: songs, each a status byte (low two bits: built, failed, up to date)
// and seven fields (the input's name, title, author, comment, error, an
// output's name, and a file passed over), each a length byte and that many
// bytes (fewer when the input ends first).
//
// Check: nothing throws or aborts; the JSON parses and gives each name as
// its display text, with the exact bytes in hex where they differ; the
// table is UTF-8 without control characters but its line ends; the picture
// and the page read as strict XML.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "kyr/bytes.hpp"
#include "kyr/display_text.hpp"
#include "kyrbuild/album_report.hpp"
#include "kyrbuild/song_report.hpp"
#include "report/album_page.hpp"
#include "report/song_picture.hpp"
#include "xml_check.hpp"

namespace {

std::string field(std::span<const std::uint8_t>& rest) {
    if (rest.empty()) return {};
    const std::size_t length = std::min<std::size_t>(rest[0], rest.size() - 1);
    std::string bytes(reinterpret_cast<const char*>(rest.data() + 1), length);
    rest = rest.subspan(1 + length);
    return bytes;
}

std::string hexOf(const std::string& bytes) {
    std::string hex;
    for (const char b : bytes) hex += kyr::hexByte(static_cast<unsigned char>(b));
    return hex;
}

void checkText(const nlohmann::json& object, const std::string& key, const std::string& bytes) {
    KYR_FUZZ_CHECK(object.at(key) == kyr::displayText(bytes), key + " is not the display text of its bytes");
    const bool same = kyr::displayText(bytes) == bytes;
    KYR_FUZZ_CHECK(object.contains(key + "Hex") == !same, key + "Hex where the text is the bytes, or missing");
    if (!same) KYR_FUZZ_CHECK(object.at(key + "Hex") == hexOf(bytes), key + "Hex is not the bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> rest(data, size);
    std::vector<kyrbuild::SongReport> songs;
    std::vector<kyrbuild::PassedOver> passedOver;
    std::vector<std::string> stems;
    while (!rest.empty() && songs.size() < 16) {
        const std::uint8_t status = rest[0];
        rest = rest.subspan(1);
        kyrbuild::SongReport song;
        song.kind = "GYM log";
        song.input = field(rest);
        for (auto& tag : song.tags) tag = field(rest);
        std::string error = field(rest);
        if ((status & 3) == 1) song.error = std::move(error);
        song.upToDate = (status & 3) == 2;
        song.outputs.push_back(field(rest));
        passedOver.push_back({field(rest), "not a song"});
        song.frames = status;
        song.seconds = status / 60.0;
        song.streamBytes = 1000;
        song.moduleBytes = status;
        song.verified = song.ok();
        song.picture = report::renderSongPicture(report::gatherSong({}), song.input);
        if (const auto fault = kyrtest::xmlFault(song.picture)) kyrfuzz::fail("picture: " + *fault);
        stems.push_back(song.input);
        songs.push_back(std::move(song));
    }

    const std::string table = kyrbuild::formatTable(songs, passedOver, (size & 1) != 0);
    KYR_FUZZ_CHECK(kyr::isValidUtf8(table), "the table is not UTF-8");
    KYR_FUZZ_CHECK(std::none_of(table.begin(), table.end(),
                                [](char c) {
                                    const auto b = static_cast<unsigned char>(c);
                                    return (b < 0x20 && b != '\n') || b == 0x7F;
                                }),
                   "a control character in the table");

    nlohmann::json json;
    try {
        json = nlohmann::json::parse(kyrbuild::formatJson(songs, passedOver, 0.0));
    } catch (const std::exception& e) {
        kyrfuzz::fail(std::string("JSON: ") + e.what());
    }
    for (std::size_t i = 0; i < songs.size(); ++i) {
        const auto& song = json.at("songs").at(i);
        checkText(song, "input", songs[i].input);
        if (!songs[i].ok()) checkText(song, "error", *songs[i].error);
        if (songs[i].ok() && !songs[i].upToDate) checkText(song, "title", songs[i].tags[0]);
        checkText(json.at("passedOver").at(i), "input", passedOver[i].input);
    }

    const std::string page =
        report::renderAlbumPage(kyrbuild::albumPage(songs, kyrbuild::pictureNames(stems), {{"files", stems.empty() ? "" : stems[0]}}));
    if (const auto fault = kyrtest::xmlFault(page)) kyrfuzz::fail("page: " + *fault);
    return 0;
}
