// Small songs written as GYM logs, taken through the converter and the
// compiler as kyr build does, and their pictures rendered to pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kyr/key_events.hpp"
#include "png_image.hpp"
#include "report/song_data.hpp"

namespace reporttest {

using Bytes = std::vector<std::uint8_t>;

// A GYM log with its "GYMX" header, command by command.
class GymLog {
public:
    GymLog();
    GymLog& fm(int port, int reg, int value);
    GymLog& psg(int data);
    GymLog& wait(int frames = 1);
    // A full note setup for FM channel `channel` (0-5): algorithm 7 (all
    // four operators sound), total level 0, the frequency pair.
    GymLog& voice(int channel, int block, int fnumber);
    GymLog& key(int channel, int mask);
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

struct BuiltSong {
    Bytes source;
    Bytes stream;
    Bytes module;
    report::SongData data;
};

// The stream and module kyr build makes of `gym`, and the picture's data.
BuiltSong buildSong(const Bytes& gym, kyr::KeyRules rules = {});

// A program on the PATH (rsvg-convert, python3), or nothing.
std::optional<std::string> findProgram(const std::string& name);
// The page checked by tests/report/check_html.py: its run (status 0 and a JSON summary on success).
struct HtmlCheck {
    int status = -1;
    std::string output;
};
HtmlCheck checkHtml(const std::filesystem::path& page);
// The SVG rendered by rsvg-convert; fails the test and returns nothing when it cannot.
std::optional<Image> renderSvg(const std::string& svg);

bool isBlue(Pixel p);   // the stream's notes
bool isGreen(Pixel p);  // the module's notes
bool isRed(Pixel p);    // lost music: PSG, DAC, dropped keys

}  // namespace reporttest
