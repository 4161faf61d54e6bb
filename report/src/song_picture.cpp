/*
 * Renders SongData as a single SVG string. layOutPicture fixes the lanes, pitch scales and rows,
 * and renderSongPicture draws in order: row backgrounds and axes, bars, marks, then loop and cut
 * lines, so each layer paints over the one before. Time wraps into rows of ROW_FRAMES frames, each
 * row repeating every lane; PictureLayout's rowOf, rowTop and x map a frame to its place. All
 * stream and module FM lanes share one pitch scale, and the PSG tone lanes share another.
 */
#include "report/song_picture.hpp"

#include <algorithm>
#include <cstdio>

#include "kyr/number_text.hpp"
#include "kyr/stream_format.hpp"
#include "markup.hpp"

namespace report {

namespace {

using detail::decimal;
using detail::escapeMarkup;

constexpr int LABEL_WIDTH = 110;
constexpr int RIGHT_MARGIN = 20;
constexpr int TITLE_HEIGHT = 52;
constexpr int AXIS_HEIGHT = 18;
constexpr int ROW_GAP = 16;
constexpr int LANE_GAP = 1;
constexpr int CHANNEL_GAP = 4;
// Used by semitoneStep; a lane's real height follows from the step it chooses and the pitch span.
constexpr int TONE_LANE_TARGET = 60;   // pixels an FM lane aims at for its pitch range
constexpr int PSG_LANE_TARGET = 36;
constexpr int FLAT_LANE_HEIGHT = 12;   // noise and DAC: no pitch
constexpr int MAX_STEP = 6;
constexpr int MIN_BAR_HEIGHT = 2;
constexpr int LANE_PADDING = 2;
// 600 frames at 60 frames a second makes a tick every 10 s.
constexpr std::int64_t TICK_FRAMES = 600;  // 10 s
constexpr double FRAMES_PER_SECOND = 60.0;

constexpr const char* STREAM_COLOUR = "#1f63b4";
constexpr const char* MODULE_COLOUR = "#23912f";
constexpr const char* LOST_COLOUR = "#d62728";
constexpr const char* LOST_LANE_COLOUR = "#fbe3e3";
constexpr const char* KEYED_ON_COLOUR = "#ff7f0e";
constexpr const char* REKEY_COLOUR = "#9467bd";
constexpr const char* LEFT_OUT_COLOUR = "#8c564b";
constexpr const char* LOOP_COLOUR = "#0fa3b8";
constexpr const char* CUT_COLOUR = "#000000";

struct PitchSpan {
    int low = 0;
    int high = 0;
};

// Lowest and highest pitch over all bars of all the given voices. With no bars at all, it returns
// `empty` (48..72 from its callers).
PitchSpan pitchSpan(const std::vector<const std::vector<NoteBar>*>& voices, PitchSpan empty) {
    bool any = false;
    PitchSpan span{};
    for (const auto* bars : voices) {
        for (const auto& bar : *bars) {
            span.low = any ? std::min(span.low, bar.pitch) : bar.pitch;
            span.high = any ? std::max(span.high, bar.pitch) : bar.pitch;
            any = true;
        }
    }
    return any ? span : empty;
}

// Pixels a semitone takes so that the range fills about `target` pixels.
int semitoneStep(PitchSpan span, int target) {
    // A span of 48..72 is 25 semitones, and 60/25 gives a step of 2. A span of 60..64 gives 12,
    // clamped to 6. A span wider than the target gives 0, clamped to 1, so the lane grows past its
    // target.
    return std::clamp(target / (span.high - span.low + 1), 1, MAX_STEP);
}

std::string timeText(std::int64_t frame) { return kyr::minutesSeconds(frame / kyr::FRAMES_PER_SECOND); }

// Any value outside the four kinds falls back to the lost colour.
const char* markColour(MarkKind kind) {
    switch (kind) {
        case MarkKind::partialDropped: return LOST_COLOUR;
        case MarkKind::partialKeyedOn: return KEYED_ON_COLOUR;
        case MarkKind::rekey: return REKEY_COLOUR;
        case MarkKind::rekeyLeftOut: return LEFT_OUT_COLOUR;
    }
    return LOST_COLOUR;
}

// Appends elements to `text`. Coordinates are written through decimal, and only label text is
// escaped, so colour and anchor arguments must be markup-free constants.
class SvgWriter {
public:
    std::string text;

    void rect(double x, double y, double width, double height, const char* fill, double opacity = 1.0) {
        text += "<rect x=\"" + decimal(x) + "\" y=\"" + decimal(y) + "\" width=\"" + decimal(width) + "\" height=\"" +
                decimal(height) + "\" fill=\"" + fill + "\"";
        if (opacity < 1.0) {
            // Two decimals, as "0.NN": digits, not printf (one per note bar).
            const int hundredths = std::clamp(static_cast<int>(opacity * 100.0 + 0.5), 0, 99);
            text += " fill-opacity=\"0.";
            text += static_cast<char>('0' + hundredths / 10);
            text += static_cast<char>('0' + hundredths % 10);
            text += '"';
        }
        text += "/>\n";
    }
    void line(double x1, double y1, double x2, double y2, const char* stroke, double width, bool dashed = false) {
        text += "<line x1=\"" + decimal(x1) + "\" y1=\"" + decimal(y1) + "\" x2=\"" + decimal(x2) + "\" y2=\"" +
                decimal(y2) + "\" stroke=\"" + stroke + "\" stroke-width=\"" + decimal(width) + "\"" +
                (dashed ? " stroke-dasharray=\"4 3\"" : "") + "/>\n";
    }
    void label(double x, double y, const std::string& words, int size = 11, const char* anchor = "start",
               const char* fill = "#333333") {
        text += "<text x=\"" + decimal(x) + "\" y=\"" + decimal(y) + "\" font-size=\"" + std::to_string(size) +
                "\" text-anchor=\"" + anchor + "\" fill=\"" + fill + "\">" + escapeMarkup(words) + "</text>\n";
    }
};

// Opacity of a bar: quiet notes pale, never invisible.
double barOpacity(int loudness) { return 0.3 + 0.7 * std::clamp(loudness, 0, 127) / 127.0; }

// Pitched lanes place each bar by pitch with barHeight. Noise and DAC bars fill the lane minus its
// padding.
void drawBars(SvgWriter& svg, const PictureLayout& layout, const Lane& lane, const std::vector<NoteBar>& bars,
              const char* colour) {
    const bool pitched = lane.kind == LaneKind::streamFm || lane.kind == LaneKind::moduleFm || lane.kind == LaneKind::psgTone;
    for (const auto& bar : bars) {
        // A bar crossing a row's end goes on in the next row.
        for (std::int64_t start = bar.start; start < bar.end;) {
            const int row = layout.rowOf(start);
            const std::int64_t end = std::min(bar.end, (row + 1) * ROW_FRAMES);
            const double x = layout.x(start);
            // At least one pixel wide, so one-frame bars stay visible.
            const double width = std::max(1.0, static_cast<double>(end - start) / FRAMES_PER_PIXEL);
            const int top = layout.rowTop(row) + (pitched ? layout.pitchTop(lane, bar.pitch) : lane.top + LANE_PADDING);
            const int height = pitched ? layout.barHeight(lane) : lane.height - 2 * LANE_PADDING;
            svg.rect(x, top, width, height, colour, barOpacity(bar.loudness));
            start = end;
        }
    }
}

}  // namespace

// Higher pitches sit nearer the top, and pitches outside the span are clamped to its edges. With
// fmHigh 72 and step 2, pitch 70 lands at lane.top + 2 + 4.
int PictureLayout::pitchTop(const Lane& lane, int pitch) const {
    const bool fm = lane.kind == LaneKind::streamFm || lane.kind == LaneKind::moduleFm;
    const int low = fm ? fmLow : psgLow;
    const int high = fm ? fmHigh : psgHigh;
    const int step = fm ? fmStep : psgStep;
    const int clamped = std::clamp(pitch, low, high);
    return lane.top + LANE_PADDING + (high - clamped) * step;
}

int PictureLayout::barHeight(const Lane& lane) const {
    const bool fm = lane.kind == LaneKind::streamFm || lane.kind == LaneKind::moduleFm;
    // With a step of 1, bars are MIN_BAR_HEIGHT tall, so neighbouring semitones overlap.
    return std::max(fm ? fmStep : psgStep, MIN_BAR_HEIGHT);
}

// Returns the first lane with that kind and voice, or nullptr when none exists.
const Lane* PictureLayout::findLane(LaneKind kind, int voice) const {
    for (const auto& lane : lanes) {
        if (lane.kind == kind && lane.voice == voice) return &lane;
    }
    return nullptr;
}

PictureLayout layOutPicture(const SongData& data) {
    PictureLayout layout;
    std::vector<const std::vector<NoteBar>*> fmVoices;
    for (int channel = 0; channel < kyr::CHANNEL_COUNT; ++channel) {
        fmVoices.push_back(&data.streamNotes[static_cast<std::size_t>(channel)]);
        fmVoices.push_back(&data.moduleNotes[static_cast<std::size_t>(channel)]);
    }
    // Stream and module notes feed one span, so both lanes of a channel use the same scale and can
    // be compared row for row.
    const PitchSpan fm = pitchSpan(fmVoices, {48, 72});
    layout.fmLow = fm.low;
    layout.fmHigh = fm.high;
    layout.fmStep = semitoneStep(fm, TONE_LANE_TARGET);
    std::vector<const std::vector<NoteBar>*> psgVoices;
    for (const auto& bars : data.psgTones) psgVoices.push_back(&bars);
    const PitchSpan psg = pitchSpan(psgVoices, {48, 72});
    layout.psgLow = psg.low;
    layout.psgHigh = psg.high;
    layout.psgStep = semitoneStep(psg, PSG_LANE_TARGET);

    // For a span of 48..72 at step 2, the height is 24×2 + 2 + 4 = 54 pixels: the top bar's height
    // plus padding above and below.
    const int fmHeight = (fm.high - fm.low) * layout.fmStep + std::max(layout.fmStep, MIN_BAR_HEIGHT) + 2 * LANE_PADDING;
    const int psgHeight = (psg.high - psg.low) * layout.psgStep + std::max(layout.psgStep, MIN_BAR_HEIGHT) + 2 * LANE_PADDING;
    int top = 0;
    // Stacks lanes downward; when the loop ends, `top` holds the height of all lanes of one row.
    auto add = [&](LaneKind kind, int voice, std::string name, int height, int gapAfter) {
        layout.lanes.push_back({kind, voice, std::move(name), top, height});
        top += height + gapAfter;
    };
    for (int channel = 0; channel < kyr::CHANNEL_COUNT; ++channel) {
        const std::string name = kyr::channelName(channel);
        add(LaneKind::streamFm, channel, name + " stream", fmHeight, LANE_GAP);
        add(LaneKind::moduleFm, channel, name + " module", fmHeight, CHANNEL_GAP);
    }
    // PSG and DAC lanes appear only when a log was read.
    if (data.hasSource) {
        // psgKept index PSG_TONE_VOICES stands for the noise voice.
        auto fate = [&](int voice) { return data.psgKept[static_cast<std::size_t>(voice)] ? " (kept)" : " (lost)"; };
        for (int voice = 0; voice < kyr::PSG_TONE_VOICES; ++voice) {
            add(LaneKind::psgTone, voice, "PSG " + std::to_string(voice + 1) + fate(voice), psgHeight, LANE_GAP);
        }
        add(LaneKind::psgNoise, 0, std::string("noise") + fate(kyr::PSG_TONE_VOICES), FLAT_LANE_HEIGHT, LANE_GAP);
        add(LaneKind::dac, 0, "DAC (lost)", FLAT_LANE_HEIGHT, LANE_GAP);
    }
    layout.plotLeft = LABEL_WIDTH;
    layout.firstRowTop = TITLE_HEIGHT;
    layout.rowHeight = top + AXIS_HEIGHT + ROW_GAP;
    // Treating an empty song as one frame still gives it one row and a plot at least one pixel
    // wide.
    const std::int64_t frames = std::max<std::int64_t>(data.frames, 1);
    layout.rows = static_cast<int>((frames + ROW_FRAMES - 1) / ROW_FRAMES);
    const std::int64_t widest = std::min(frames, ROW_FRAMES);
    // Width follows the widest row, so a song shorter than one row gives a narrower picture.
    layout.width = LABEL_WIDTH + static_cast<int>((widest + FRAMES_PER_PIXEL - 1) / FRAMES_PER_PIXEL) + RIGHT_MARGIN;
    layout.height = TITLE_HEIGHT + layout.rows * layout.rowHeight;
    return layout;
}

namespace {

// A PSG lane whose voice the module keeps: drawn as the module's notes.
bool kept(const SongData& data, const Lane& lane) {
    // The noise lane is stored with voice 0, so it is mapped to the noise entry of psgKept.
    const int voice = lane.kind == LaneKind::psgNoise ? kyr::PSG_TONE_VOICES : lane.voice;
    return data.psgKept[static_cast<std::size_t>(voice)];
}

}  // namespace

std::string renderSongPicture(const SongData& data, const std::string& title) {
    const PictureLayout layout = layOutPicture(data);
    SvgWriter svg;
    svg.text = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(layout.width) + "\" height=\"" +
               std::to_string(layout.height) + "\" viewBox=\"0 0 " + std::to_string(layout.width) + " " +
               std::to_string(layout.height) + "\" font-family=\"sans-serif\">\n";
    svg.text += "<title>" + escapeMarkup(title) + "</title>\n";
    // A white background covering the whole canvas, drawn first.
    svg.rect(0, 0, layout.width, layout.height, "#ffffff");
    svg.label(8, 18, title, 14, "start", "#000000");
    std::string legend = "stream (blue) above module (green), shaded by carrier level; red: lost";
    svg.label(8, 36, legend, 10);
    // Placed at y 48, still inside the TITLE_HEIGHT band above the first row.
    if (!data.replayError.empty()) svg.label(8, 48, "module replay stopped: " + data.replayError, 10, "start", LOST_COLOUR);

    const std::int64_t frames = std::max<std::int64_t>(data.frames, 1);
    for (int row = 0; row < layout.rows; ++row) {
        const int rowTop = layout.rowTop(row);
        const std::int64_t rowStart = row * ROW_FRAMES;
        const std::int64_t rowEnd = std::min(frames, rowStart + ROW_FRAMES);
        // The last row's plot stops at the song's end instead of the full row width.
        const double plotWidth = static_cast<double>(rowEnd - rowStart) / FRAMES_PER_PIXEL;
        for (const auto& lane : layout.lanes) {
            const bool lost = lane.kind == LaneKind::dac ||
                              ((lane.kind == LaneKind::psgTone || lane.kind == LaneKind::psgNoise) && !kept(data, lane));
            // Lost lanes are tinted. The others alternate shade by voice parity, so a channel's
            // stream and module lanes share a shade.
            const char* background = lost ? LOST_LANE_COLOUR : (lane.voice % 2 == 0 ? "#f2f2f2" : "#fafafa");
            svg.rect(layout.plotLeft, rowTop + lane.top, plotWidth, lane.height, background);
            svg.label(layout.plotLeft - 6, rowTop + lane.top + std::min(lane.height, 14) - 3, lane.name, 9, "end");
        }
        // Time axis: a tick every 10 s.
        const int axisTop = rowTop + layout.rowHeight - AXIS_HEIGHT - ROW_GAP;
        svg.line(layout.plotLeft, axisTop, layout.plotLeft + plotWidth, axisTop, "#666666", 1);
        // Ticks fall at absolute frames rowStart, rowStart+600, and so on; the row's end gets a
        // tick only when it lands on that step.
        for (std::int64_t tick = rowStart; tick <= rowEnd; tick += TICK_FRAMES) {
            const double x = layout.plotLeft + static_cast<double>(tick - rowStart) / FRAMES_PER_PIXEL;
            svg.line(x, axisTop, x, axisTop + 4, "#666666", 1);
            svg.label(x, axisTop + 14, timeText(tick), 9, "middle");
        }
    }

    // Bars are drawn after every row background, so no background covers them.
    for (const auto& lane : layout.lanes) {
        const auto v = static_cast<std::size_t>(lane.voice);
        switch (lane.kind) {
            case LaneKind::streamFm: drawBars(svg, layout, lane, data.streamNotes[v], STREAM_COLOUR); break;
            case LaneKind::moduleFm: drawBars(svg, layout, lane, data.moduleNotes[v], MODULE_COLOUR); break;
            case LaneKind::psgTone:
                drawBars(svg, layout, lane, data.psgTones[v], kept(data, lane) ? MODULE_COLOUR : LOST_COLOUR);
                break;
            case LaneKind::psgNoise:
                drawBars(svg, layout, lane, data.psgNoise, kept(data, lane) ? MODULE_COLOUR : LOST_COLOUR);
                break;
            case LaneKind::dac: drawBars(svg, layout, lane, data.dac, LOST_COLOUR); break;
        }
    }

    // Marks go over the module's lane of their channel, where the difference shows.
    for (const auto& mark : data.marks) {
        // Marks are drawn only on module lanes; marks at negative frames are skipped.
        const Lane* lane = layout.findLane(LaneKind::moduleFm, mark.channel);
        if (lane == nullptr || mark.frame < 0) continue;
        const int rowTop = layout.rowTop(layout.rowOf(mark.frame));
        svg.rect(layout.x(mark.frame), rowTop + lane->top, 1.5, lane->height, markColour(mark.kind));
    }

    // Lines across a whole row: the loop point and the end of a log cut short.
    const int lanesHeight = layout.rowHeight - AXIS_HEIGHT - ROW_GAP;
    // The frame is clamped to 0..frames. The song's end (at == frames) is drawn at the right edge
    // of the last row's plot rather than through layout.x, and the row index is capped at the last
    // row.
    auto rowLine = [&](std::int64_t frame, const char* colour, const std::string& words, bool dashed) {
        const std::int64_t at = std::clamp<std::int64_t>(frame, 0, frames);
        const int row = std::min(layout.rowOf(at), layout.rows - 1);
        const double x = at == frames ? layout.plotLeft + static_cast<double>(frames - row * ROW_FRAMES) / FRAMES_PER_PIXEL
                                      : layout.x(at);
        const int rowTop = layout.rowTop(row);
        svg.line(x, rowTop - 2, x, rowTop + lanesHeight, colour, 2, dashed);
        svg.label(x + 3, rowTop - 3, words, 9, "start", colour);
    };
    // The loop line is dashed and the cut line solid, so the two can be told apart when they
    // coincide.
    if (data.loopFrame) rowLine(*data.loopFrame, LOOP_COLOUR, "loop " + timeText(*data.loopFrame), true);
    if (data.logCutFrame) rowLine(*data.logCutFrame, CUT_COLOUR, "log cut short", false);

    svg.text += "</svg>\n";
    return svg.text;
}

}  // namespace report
