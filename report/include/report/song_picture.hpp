// A song's picture: an SVG piano roll over time, one lane per voice.  For
// each FM channel the stream's notes above the module's; below them the
// source's PSG voices, its noise and its DAC, which no module carries; marks
// where the module differs from the stream; the loop point and a time axis.
// Lanes are cut into rows of ROW_FRAMES, so the picture grows with the song.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/song_data.hpp"

namespace report {

inline constexpr std::int64_t ROW_FRAMES = 1800;     // 30 s a row
inline constexpr std::int64_t FRAMES_PER_PIXEL = 2;

enum class LaneKind { streamFm, moduleFm, psgTone, psgNoise, dac };

struct Lane {
    LaneKind kind = LaneKind::streamFm;
    int voice = 0;     // FM channel 0-5 or PSG voice 0-2
    std::string name;
    int top = 0;       // from the top of its row
    int height = 0;
};

// Where everything goes; the renderer and the tests read positions from here.
struct PictureLayout {
    int width = 0;
    int height = 0;
    int rows = 0;
    int plotLeft = 0;      // x of a row's first frame
    int firstRowTop = 0;
    int rowHeight = 0;     // lanes, axis and the gap to the next row
    std::vector<Lane> lanes;
    // Pitches of the FM lanes and of the PSG tone lanes, lowest to highest,
    // and the pixels a semitone takes.
    int fmLow = 0, fmHigh = 0, fmStep = 1;
    int psgLow = 0, psgHigh = 0, psgStep = 1;

    int rowOf(std::int64_t frame) const { return static_cast<int>(frame / ROW_FRAMES); }
    int rowTop(int row) const { return firstRowTop + row * rowHeight; }
    double x(std::int64_t frame) const {
        return plotLeft + static_cast<double>(frame % ROW_FRAMES) / FRAMES_PER_PIXEL;
    }
    // Top of a note bar of `pitch` in `lane` (tone lanes), from the top of its row.
    int pitchTop(const Lane& lane, int pitch) const;
    int barHeight(const Lane& lane) const;
    const Lane* findLane(LaneKind kind, int voice) const;
};

PictureLayout layOutPicture(const SongData& data);

// The whole SVG document; `title` heads it (escaped).
std::string renderSongPicture(const SongData& data, const std::string& title);

}  // namespace report
