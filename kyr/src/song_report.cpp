/*
 * Turns the per-song results of a conversion run into a table for people and a JSON document for
 * scripts. warningLines alone decides which warnings a song gets and how they read:
 * SongWarnings::any, warningsText, formatTable and formatJson all go through it, so a warning
 * added there shows in every output. formatTable builds rows of string cells and hands them to
 * layOut, which sizes each column by terminal width. formatJson writes the raw warning counts next
 * to the worded lines. Bytes that came from outside pass through kyr::displayText or putText
 * before they reach either output.
 */
#include "kyrbuild/song_report.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <span>

#include "kyr/bytes.hpp"
#include "kyr/display_text.hpp"
#include "kyr/number_text.hpp"
#include "kyrbuild/text_width.hpp"

namespace kyrbuild {

namespace {

// Negates first so that the sign goes in front of the grouped digits instead of into the unsigned
// conversion.
std::string grouped(std::int64_t value) {
    return value < 0 ? "-" + kyr::groupDigits(static_cast<std::uint64_t>(-value))
                     : kyr::groupDigits(static_cast<std::uint64_t>(value));
}

// "0:03 (frame 183)": a stream frame as a time, with the frame for the tools
// that count frames.
std::string frameTime(std::int64_t frame) {
    return kyr::lengthText(static_cast<double>(frame) / FRAMES_PER_SECOND) + " (frame " + grouped(frame) + ")";
}

// "FM 1: 36 from 1:07 (frame 4,000), FM 5: 2 from 0:00 (frame 5)": the
// channels with a count.
std::string channelList(std::span<const std::int64_t, FM_CHANNELS> counts,
                        std::span<const std::int64_t, FM_CHANNELS> firstFrames) {
    std::string channels;
    // Channels with a zero count are skipped, so the result is empty when every count is zero;
    // each caller here only calls it once its total is above zero.
    for (std::size_t channel = 0; channel < counts.size(); ++channel) {
        if (counts[channel] == 0) continue;
        // The separator goes only between entries, never before the first.
        channels += (channels.empty() ? "" : ", ") + kyr::channelName(static_cast<int>(channel)) + ": " +
                    grouped(counts[channel]) + " from " + frameTime(firstFrames[channel]);
    }
    return channels;
}

// Rows of cells, each column as wide as its widest cell on the terminal;
// numbers right-aligned.
std::string layOut(const std::vector<std::vector<std::string>>& rows, const std::vector<bool>& rightAligned) {
    // The first row (the head) fixes the column count, so `rows` must not be empty; cells beyond
    // it in a longer row get no padding.
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) {
            widths[i] = std::max(widths[i], displayWidth(row[i]));
        }
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const bool last = i + 1 == row.size();
            const std::size_t width = displayWidth(row[i]);
            // Padding is the column width less this cell's width: a cell 2 columns wide in a
            // 5-column column gets 3 spaces. The min keeps the unsigned subtraction from wrapping.
            const std::size_t pad = i < widths.size() ? widths[i] - std::min(widths[i], width) : 0;
            if (i > 0) line += "  ";
            // Right-aligned cells take their padding in front.
            if (i < rightAligned.size() && rightAligned[i]) line.append(pad, ' ');
            line += row[i];
            // Left-aligned cells take it behind, except the last cell, which needs none.
            if (!(i < rightAligned.size() && rightAligned[i]) && !last) line.append(pad, ' ');
        }
        // Drops the spaces that empty trailing cells leave, such as the blank cells of the total
        // row; a line of only spaces becomes empty because npos + 1 wraps to 0.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
    }
    return out;
}

// [{"channel", "count", "firstFrame"}] for the channels with a count.
nlohmann::ordered_json channelCounts(std::span<const std::int64_t, FM_CHANNELS> counts,
                                     std::span<const std::int64_t, FM_CHANNELS> firstFrames) {
    // Starts as an array so that a song with no counts gives [] rather than null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (int channel = 0; channel < FM_CHANNELS; ++channel) {
        const auto c = static_cast<std::size_t>(channel);
        // `channel` is the 0-based index, not the name channelName prints.
        if (counts[c] != 0) list.push_back({{"channel", channel}, {"count", counts[c]}, {"firstFrame", firstFrames[c]}});
    }
    return list;
}

using json = nlohmann::ordered_json;

// Bytes from outside (a name, a tag, a message naming a file) in the JSON:
// their text for people under `key` and, where that text is not the bytes
// themselves, the bytes in hex under `key` + "Hex", so that a script can
// still find the file.
void putText(json& object, const std::string& key, std::string_view bytes) {
    // Hex is added only when the shown text differs from the bytes; it is one kyr::hexByte per
    // byte, in order.
    const kyr::DisplayText shown = kyr::readDisplayText(bytes);
    object[key] = shown.text;
    if (shown.sameAsBytes) return;
    std::string hex;
    for (const char b : bytes) hex += kyr::hexByte(static_cast<unsigned char>(b));
    object[key + "Hex"] = hex;
}

// keyedOnFromSilence is written as "auto", the name the --partial-keys option uses in the warning
// text. dropped, and any value outside the enum, fall out of the switch and return "dropped".
const char* partialKeysJson(kyr::PartialKeys rule) {
    switch (rule) {
        case kyr::PartialKeys::keyedOn: return "keyedOn";
        case kyr::PartialKeys::keyedOnFromSilence: return "auto";
        case kyr::PartialKeys::dropped: break;
    }
    return "dropped";
}

}  // namespace

// Sums the partial-key writes over every FM channel.
std::int64_t SongWarnings::partialKeyTotal() const {
    std::int64_t total = 0;
    for (const auto count : partialKeyMasks) total += count;
    return total;
}

// Builds the full list and tests it, so any() is true exactly when a line would be shown. That
// includes the loop notes, which do not depend on a count.
bool SongWarnings::any() const { return !warningLines(*this).empty(); }

// Lines come in a fixed order, each with a `kind` that the JSON uses as its key. A line appears
// only when the fields it tests are set. Its text names the options that change the outcome.
std::vector<WarningLine> warningLines(const SongWarnings& warnings) {
    std::vector<WarningLine> lines;
    if (warnings.dacWritesDropped > 0) {
        lines.push_back({"dacDropped", "the drums are not in the module (" + grouped(warnings.dacWritesDropped) +
                                           " DAC writes): a YM2203 has no DAC"});
    }
    if (const std::int64_t total = warnings.partialKeyTotal(); total > 0) {
        // For example, 36 writes on FM 1 and 2 on FM 5 give "38 key writes for some operators only
        // (FM 1: 36 from ..., FM 5: 2 from ...)".
        const std::string masks = grouped(total) + (total == 1 ? " key write" : " key writes") +
                                  " for some operators only (" +
                                  channelList(warnings.partialKeyMasks, warnings.firstPartialKeyFrame) + ")";
        const std::int64_t notes = warnings.partialNoteStarts;
        const std::string started = grouped(notes) + (notes == 1 ? " note" : " notes") + " they start from silence";
        // The wording follows the partial-keys rule the song was built with. dropped leaves all
        // the writes out. keyedOnFromSilence keeps those that start a note. keyedOn keys the whole
        // channel on for each of them.
        switch (warnings.partialKeys) {
            case kyr::PartialKeys::dropped:
                // When no note starts with them, the line just says so; otherwise it points to
                // --partial-keys auto.
                lines.push_back({"partialKeys", masks + " are not in the module: " +
                                                    (notes > 0 ? started + (notes == 1 ? " is" : " are") +
                                                                     " silent (--partial-keys auto keeps " +
                                                                     (notes == 1 ? "it)" : "them)")
                                                               : "no note starts with them")});
                break;
            case kyr::PartialKeys::keyedOnFromSilence:
                // Masks that start a note are kept; only the others are worth a word.
                if (notes == 0) {
                    lines.push_back({"partialKeys", masks + " are not in the module: no note starts with them"});
                } else if (notes < total) {
                    lines.push_back({"partialKeys", masks + ": the " + started +
                                                        " key the whole channel on, the rest are not in the module"});
                }
                break;
            case kyr::PartialKeys::keyedOn:
                lines.push_back({"partialKeys", masks + " key the whole channel on" +
                                                    (notes > 0 ? " (" + started + " sound on all four operators)" : "")});
                break;
        }
    }
    // Restarts of a sounding note are reported only while rekeySounding is set. The keyDupsKilled
    // line below covers the --no-rekey case.
    if (const std::int64_t rekeys = warnings.soundingRekeys.total(); rekeys > 0 && warnings.rekeySounding) {
        lines.push_back({"rekeys", grouped(rekeys) +
                                       (rekeys == 1 ? " key-on of a sounding channel restarts its note"
                                                    : " key-ons of sounding channels restart their notes") +
                                       " (" + channelList(warnings.soundingRekeys.counts, warnings.soundingRekeys.firstFrames) +
                                       "): --no-rekey leaves " + (rekeys == 1 ? "it" : "them") + " out"});
    }
    // Reported under either setting; only the ending differs, telling that --no-rekey still keeps
    // these.
    if (const std::int64_t loopRekeys = warnings.loopRekeys.total(); loopRekeys > 0) {
        lines.push_back({"loopRekeys",
                         "at the loop, " + grouped(loopRekeys) +
                             (loopRekeys == 1 ? " key-on restarts a note" : " key-ons restart notes") +
                             " that the song's end leaves sounding (" +
                             channelList(warnings.loopRekeys.counts, warnings.loopRekeys.firstFrames) +
                             (warnings.rekeySounding ? ")" : "): --no-rekey keeps them, the song's first pass needs them")});
    }
    if (warnings.keyDupsKilled > 0) {
        lines.push_back({"rekeysLeftOut", grouped(warnings.keyDupsKilled) +
                                              (warnings.keyDupsKilled == 1 ? " key-on of a sounding channel"
                                                                           : " key-ons of sounding channels") +
                                              " left out (--no-rekey): those notes do not restart"});
    }
    // Such frames end with the channel silent, which is why the module keeps only the key-off.
    if (const std::int64_t cancelled = warnings.cancelledKeyOns.total(); cancelled > 0) {
        lines.push_back({"cancelledKeyOns",
                         grouped(cancelled) +
                             (cancelled == 1 ? " frame keys a channel on and off" : " frames key a channel on and off") +
                             " (" + channelList(warnings.cancelledKeyOns.counts, warnings.cancelledKeyOns.firstFrames) +
                             "): the module keys off only, as the chip ends the frame silent"});
    }
    if (warnings.unknownGymCommand) {
        // The command value is printed in decimal by std::to_string.
        lines.push_back({"gymUnknownCommand", "the log stops at unknown command " +
                                                  std::to_string(*warnings.unknownGymCommand) +
                                                  ": the music after it is not in the module"});
    }
    if (warnings.gymCutShort) {
        lines.push_back({"gymCutShort", "the log ends inside a command: the file may be cut short"});
    }
    if (warnings.psgLeftOut) {
        lines.push_back({"psgLeftOut", "the PSG part (tones and noise) is not in the module: --fm-only leaves it "
                                       "out; without --fm-only the module keeps it as SSG voices"});
    }
    if (warnings.channel3ModeLeftOut != 0) {
        lines.push_back({"channel3ModeLeftOut", "channel 3's own-frequency operators play at one pitch: --fm-only "
                                                "leaves the mode out; without --fm-only the module keeps it"});
    }
    // noLoop and shortLoop exclude each other. shortLoop needs loopFrames from 1 up to
    // SHORT_LOOP_FRAMES - 1.
    if (warnings.noLoop) {
        lines.push_back({"noLoop", "no loop: the preview plays once; the Z80 players go round from the start unless built to play once (--loop FRAME sets a loop)"});
    } else if (warnings.loopFrames > 0 && warnings.loopFrames < SHORT_LOOP_FRAMES) {
        char seconds[32];
        // Seconds with two decimals, from loopFrames / FRAMES_PER_SECOND.
        std::snprintf(seconds, sizeof seconds, "%.2f s", static_cast<double>(warnings.loopFrames) / FRAMES_PER_SECOND);
        lines.push_back({"shortLoop", std::string("the loop replays only the last ") + seconds + " (" +
                                          grouped(warnings.loopFrames) +
                                          " frames): check the loop point (--loop FRAME, --no-loop)"});
    }
    return lines;
}

// Joins every line's text with "; " for the table's warnings column; "-" stands for none, like the
// table's other empty cells.
std::string warningsText(const SongWarnings& warnings) {
    std::string text;
    for (const auto& line : warningLines(warnings)) text += (text.empty() ? "" : "; ") + line.text;
    return text.empty() ? "-" : text;
}

// One row per report under a head row, an optional total row, then a footer with the counts, the
// failure messages and the passed-over files. `best` adds a "default" column showing
// defaultModuleBytes.
std::string formatTable(const std::vector<SongReport>& reports, const std::vector<PassedOver>& passedOver, bool best) {
    std::vector<std::string> head{"song", "title", "length", "stream", "module", "SSG"};
    std::vector<bool> right{false, false, true, true, true, true};
    if (best) {
        head.push_back("default");
        right.push_back(true);
    }
    head.insert(head.end(), {"of stream", "result", "warnings"});
    right.insert(right.end(), {true, false, false});
    // Without `best` these are length, stream, module, SSG and "of stream" (5); with it, also
    // default (6). Up-to-date and failed rows fill them with "-", so every row has as many cells
    // as the head.
    const std::size_t numbers = head.size() - 4;  // the cells between title and result

    std::vector<std::vector<std::string>> rows{head};
    std::string failures;
    int failed = 0, upToDate = 0;
    std::int64_t totalStream = 0, totalModule = 0, totalSsg = 0;
    double totalSeconds = 0;
    for (const auto& report : reports) {
        std::vector<std::string> row{kyr::displayText(report.input),
                                     report.tags[0].empty() ? "-" : fitToWidth(kyr::displayText(report.tags[0]), 30)};
        // Up to date is tested first, so such a report is neither built nor failed here and adds
        // nothing to the totals.
        if (report.upToDate) {
            ++upToDate;
            row.insert(row.end(), numbers, "-");
            row.insert(row.end(), {"up to date", "-"});
        } else if (report.ok()) {
            totalSeconds += report.seconds;
            totalStream += report.streamBytes;
            totalModule += report.moduleBytes;
            totalSsg += report.ssgBytes;
            row.insert(row.end(), {kyr::lengthText(report.seconds), grouped(report.streamBytes), grouped(report.moduleBytes),
                                   report.ssgBytes > 0 ? grouped(report.ssgBytes) : "-"});
            if (best) row.push_back(report.defaultModuleBytes ? grouped(*report.defaultModuleBytes) : "-");
            // The "of stream" cell is module bytes as a percentage of stream bytes.
            row.insert(row.end(), {kyr::percentText(report.moduleBytes, report.streamBytes),
                                   report.verified ? "verified" : "not verified", warningsText(report.warnings)});
        } else {
            ++failed;
            // The message goes below the table, where its length cannot stretch a column.
            failures += kyr::displayText(report.input) + ": " + kyr::displayText(*report.error) + "\n";
            row.insert(row.end(), numbers, "-");
            row.insert(row.end(), {"FAILED", warningsText(report.warnings)});
        }
        rows.push_back(std::move(row));
    }
    const auto built = static_cast<int>(reports.size()) - failed - upToDate;
    // A total row is added only for two or more built songs; with one song it would repeat that
    // song's row.
    if (built > 1) {
        // Title, result and warnings are left blank; layOut trims the trailing blanks.
        std::vector<std::string> total{"total", "", kyr::lengthText(totalSeconds), grouped(totalStream), grouped(totalModule),
                                       totalSsg > 0 ? grouped(totalSsg) : "-"};
        if (best) total.push_back("");
        total.insert(total.end(), {kyr::percentText(totalModule, totalStream), "", ""});
        rows.push_back(std::move(total));
    }
    std::string out = layOut(rows, right);
    // For example, "3 of 5 songs converted, 1 up to date, 1 failed:" followed by one line per
    // failure.
    out += std::to_string(built) + " of " + std::to_string(reports.size()) + " songs converted";
    if (upToDate > 0) out += ", " + std::to_string(upToDate) + " up to date";
    out += failed > 0 ? ", " + std::to_string(failed) + " failed:\n" + failures : "\n";
    if (!passedOver.empty()) {
        // All passed-over files go on one line: "2 files passed over: a (reason), b (reason)".
        out += std::to_string(passedOver.size()) + (passedOver.size() == 1 ? " file" : " files") + " passed over:";
        const char* separator = " ";
        for (const auto& file : passedOver) {
            out += separator + kyr::displayText(file.input) + " (" + kyr::displayText(file.reason) + ")";
            separator = ", ";
        }
        out += "\n";
    }
    return out;
}

// Each song gets its status, its error, and the warning counts with their worded lines. Only songs
// built in this run also get their tags and sizes. The run's totals and elapsed time close the
// document.
std::string formatJson(const std::vector<SongReport>& reports, const std::vector<PassedOver>& passedOver,
                       double elapsedSeconds) {
    json songs = json::array();
    int failed = 0, upToDate = 0;
    for (const auto& report : reports) {
        // Up to date takes precedence over the ok() test.
        const char* status = report.upToDate ? "upToDate" : report.ok() ? "built" : "failed";
        json song;
        putText(song, "input", report.input);
        song["kind"] = report.kind;
        song["status"] = status;
        song["ok"] = report.ok();
        if (report.upToDate) ++upToDate;
        if (!report.ok()) {
            ++failed;
            putText(song, "error", *report.error);
        } else {
            // `error` is always present, null when the song has none, so that a script can read it
            // without testing for the key.
            song["error"] = nullptr;
        }
        // Up-to-date and failed songs carry no tags or sizes.
        if (report.ok() && !report.upToDate) {
            putText(song, "title", report.tags[0]);
            putText(song, "author", report.tags[1]);
            putText(song, "comment", report.tags[2]);
            // Rounded to hundredths: 83.456 seconds gives 83.46.
            song["seconds"] = std::round(report.seconds * 100.0) / 100.0;
            song["length"] = kyr::lengthText(report.seconds);
            song["frames"] = report.frames;
            song["loopFrame"] = report.loopFrame ? json(*report.loopFrame) : json(nullptr);
            song["streamBytes"] = report.streamBytes;
            song["moduleBytes"] = report.moduleBytes;
            if (report.defaultModuleBytes) song["defaultModuleBytes"] = *report.defaultModuleBytes;
            song["ssgBytes"] = report.ssgBytes;
            song["channel3Mode"] = report.channel3Mode;
            // A percentage with one decimal: 1,234 module bytes of 5,000 stream bytes gives
            // round(246.8) / 10 = 24.7. An empty stream gives 0 rather than a division by zero.
            song["modulePercentOfStream"] =
                report.streamBytes > 0
                    ? std::round(1000.0 * static_cast<double>(report.moduleBytes) / static_cast<double>(report.streamBytes)) / 10.0
                    : 0.0;
            song["verified"] = report.verified;
        }
        const auto& w = report.warnings;
        // Every count is written even when zero, so that the keys are the same for every song.
        song["warnings"] = {{"dacWritesDropped", w.dacWritesDropped},
                            {"partialKeyMasks", channelCounts(w.partialKeyMasks, w.firstPartialKeyFrame)},
                            {"partialKeys", partialKeysJson(w.partialKeys)},
                            {"partialNoteStarts", w.partialNoteStarts},
                            {"soundingRekeys", channelCounts(w.soundingRekeys.counts, w.soundingRekeys.firstFrames)},
                            {"keyDupsKilled", w.keyDupsKilled},
                            {"loopRekeys", channelCounts(w.loopRekeys.counts, w.loopRekeys.firstFrames)},
                            {"cancelledKeyOns", channelCounts(w.cancelledKeyOns.counts, w.cancelledKeyOns.firstFrames)},
                            {"noLoop", w.noLoop},
                            {"loopFrames", w.loopFrames},
                            {"unknownGymCommand", w.unknownGymCommand ? json(*w.unknownGymCommand) : json(nullptr)},
                            {"gymCutShort", w.gymCutShort},
                            {"psgLeftOut", w.psgLeftOut},
                            {"channel3ModeLeftOut", w.channel3ModeLeftOut}};
        json lines = json::array();
        for (const auto& line : warningLines(w)) lines.push_back({{"kind", line.kind}, {"text", line.text}});
        song["warningLines"] = std::move(lines);
        json outputs = json::array();
        json outputsHex = json::array();
        for (const auto& output : report.outputs) {
            json one;
            // Goes through a scratch object to reuse putText's rule; "pathHex" exists only when
            // the path's text differs from its bytes.
            putText(one, "path", output);
            outputs.push_back(one["path"]);
            outputsHex.push_back(one.contains("pathHex") ? one["pathHex"] : json(nullptr));
        }
        song["outputs"] = std::move(outputs);
        // The hex list is written only when some path needs it. Entry i then pairs with
        // outputs[i].
        if (std::any_of(outputsHex.begin(), outputsHex.end(), [](const json& hex) { return !hex.is_null(); })) {
            song["outputsHex"] = std::move(outputsHex);  // null where a path is its text
        }
        songs.push_back(std::move(song));
    }
    json passed = json::array();
    for (const auto& file : passedOver) {
        json one;
        putText(one, "input", file.input);
        putText(one, "reason", file.reason);
        passed.push_back(std::move(one));
    }
    // ordered_json keeps the keys in the order written here.
    const json document{{"songs", std::move(songs)},
                        {"converted", static_cast<int>(reports.size()) - failed - upToDate},
                        {"upToDate", upToDate},
                        {"failed", failed},
                        {"passedOver", std::move(passed)},
                        {"elapsedSeconds", std::round(elapsedSeconds * 1000.0) / 1000.0}};
    // Indented by two spaces, with a closing newline.
    return document.dump(2) + "\n";
}

}  // namespace kyrbuild
