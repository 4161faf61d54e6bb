/*
 * Builds small GYM logs command by command and runs them through the converter, the module
 * compiler and the report's gatherer. It also turns SVG pictures into pixels with rsvg-convert, so
 * the report tests can check what gets drawn. GymLog only appends bytes after its header, so
 * commands land in call order, and each command returns the log so calls chain. A missing external
 * tool fails the current test without stopping it.
 */
#include "report_fixtures.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "kyr/gym_format.hpp"
#include "kyr/ym_registers.hpp"
#include "kyrconv/convert.hpp"
#include "kyrpak/module_compiler.hpp"
#include "test_support.hpp"

namespace reporttest {

namespace fs = std::filesystem;

// The header starts zero-filled at its full size, and only its first bytes are then overwritten
// with the magic.
GymLog::GymLog() : bytes_(kyr::GYM_HEADER_SIZE, 0) {
    std::copy(kyr::GYM_MAGIC.begin(), kyr::GYM_MAGIC.end(), bytes_.begin());
}

GymLog& GymLog::fm(int port, int reg, int value) {
    bytes_.insert(bytes_.end(), {port == 0 ? kyr::GYM_PORT0_WRITE : kyr::GYM_PORT1_WRITE, static_cast<std::uint8_t>(reg),
                                 static_cast<std::uint8_t>(value)});
    return *this;
}

GymLog& GymLog::psg(int data) {
    bytes_.insert(bytes_.end(), {kyr::GYM_PSG_WRITE, static_cast<std::uint8_t>(data)});
    return *this;
}

GymLog& GymLog::wait(int frames) {
    // One wait byte per frame, so wait(3) appends three bytes and wait(0) appends nothing.
    bytes_.insert(bytes_.end(), static_cast<std::size_t>(frames), kyr::GYM_WAIT);
    return *this;
}

// Channels 0-2 go to port 0 and channels 3-5 to port 1; channel 4, for example, gives port 1 and
// in-port channel 1. The first write sets the algorithm named in the header, and the frequency's
// high byte is written before its low byte.
GymLog& GymLog::voice(int channel, int block, int fnumber) {
    const int port = channel / 3;
    const int chan = channel % 3;
    fm(port, 0xB0 + chan, 0x07);
    for (int slot = 0; slot < 4; ++slot) fm(port, kyr::TOTAL_LEVEL_FIRST + 4 * slot + chan, 0);
    const int word = kyr::toFrequencyWord(block, fnumber);
    fm(port, kyr::FREQUENCY_HIGH_BASE + chan, kyr::frequencyHigh(word));
    return fm(port, kyr::FREQUENCY_LOW_BASE + chan, kyr::frequencyLow(word));
}

GymLog& GymLog::key(int channel, int mask) {
    // The key register is always written through port 0, and the port goes into the value instead:
    // channel 4 puts (4/3)<<2 | 4%3 = 5 in the low bits, beside the shifted operator mask.
    return fm(0, kyr::KEY_REGISTER, mask << kyr::KEY_MASK_SHIFT | (channel / 3) << 2 | channel % 3);
}

BuiltSong buildSong(const Bytes& gym, kyr::KeyRules rules) {
    BuiltSong song;
    song.source = gym;
    song.stream = kyrconv::convertGym(gym).stream;
    // The module is compiled from the converted stream, and all three byte strings then feed
    // gatherSong with no DAC frames marked as left out.
    song.module = kyrpak::compileModule(song.stream, {.best = false, .keyRules = rules}).module;
    song.data = report::gatherSong({.stream = song.stream, .module = song.module, .log = song.source, .dacFramesLeftOut = {}, .keyRules = rules});
    return song;
}

std::optional<std::string> findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const auto candidate = std::filesystem::path(folder) / name;
        // An empty PATH entry is skipped rather than read as the current folder, and the first
        // executable match wins.
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return std::nullopt;
}

std::optional<Image> renderSvg(const std::string& svg) {
    const auto renderer = findProgram("rsvg-convert");
    if (!renderer) {
        ADD_FAILURE() << "rsvg-convert is missing (scripts/ensure_deps.sh installs librsvg2-bin)";
        return std::nullopt;
    }
    // The scratch folder, with both files, is removed on return, so the PNG is decoded before
    // that.
    kyrtest::ScratchDir dir;
    kyrtest::writeFile(dir / "picture.svg", Bytes(svg.begin(), svg.end()));
    const auto run = kyrtest::runProgram(*renderer, {"picture.svg", "-o", "picture.png"}, dir.path());
    if (run.exitStatus != 0) {
        ADD_FAILURE() << "rsvg-convert refused the picture: " << run.err;
        return std::nullopt;
    }
    auto image = decodePng(kyrtest::readFile(dir / "picture.png"));
    if (!image) ADD_FAILURE() << "rsvg-convert wrote a PNG this test cannot read";
    return image;
}

HtmlCheck checkHtml(const std::filesystem::path& page) {
    // The system's own Python starts faster than a version manager's shim.
    const auto python = fs::exists("/usr/bin/python3") ? std::optional<std::string>("/usr/bin/python3") : findProgram("python3");
    if (!python) {
        ADD_FAILURE() << "python3 is missing: the page cannot be checked";
        return {};
    }
    const auto checker = std::filesystem::path(KYR_SOURCE_DIR) / "tests" / "report" / "check_html.py";
    // The page path is made absolute because the checker runs in the page's own folder, where a
    // relative path would point elsewhere.
    const auto run = kyrtest::runProgram(*python, {checker.string(), std::filesystem::absolute(page).string()}, page.parent_path());
    // Standard output comes first in the text, followed by standard error.
    return {run.exitStatus, run.out + run.err};
}

// Each test asks how far one channel exceeds the other two: pure blue (0,0,255) passes isBlue, and
// white (255,255,255) passes none of the three.
bool isBlue(Pixel p) { return p.b > p.r + 80 && p.b > p.g + 40; }
bool isGreen(Pixel p) { return p.g > p.r + 60 && p.g > p.b + 60; }
bool isRed(Pixel p) { return p.r > p.g + 100 && p.r > p.b + 100; }

}  // namespace reporttest
