#include "kyrbuild/song_report.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <span>

#include "kyrpak/statistics.hpp"

namespace kyrbuild {

namespace {

std::string percentText(std::int64_t part, std::int64_t whole) {
    if (whole <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

// Rows of cells, each column as wide as its widest cell; numbers right-aligned.
std::string layOut(const std::vector<std::vector<std::string>>& rows, const std::vector<bool>& rightAligned) {
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const bool last = i + 1 == row.size();
            const std::size_t pad = i < widths.size() ? widths[i] - std::min(widths[i], row[i].size()) : 0;
            if (i > 0) line += "  ";
            if (i < rightAligned.size() && rightAligned[i]) line.append(pad, ' ');
            line += row[i];
            if (!(i < rightAligned.size() && rightAligned[i]) && !last) line.append(pad, ' ');
        }
        out += line + "\n";
    }
    return out;
}

// [{"channel", "count", "firstFrame"}] for the channels with a count.
nlohmann::ordered_json channelCounts(std::span<const std::int64_t, FM_CHANNELS> counts,
                                     std::span<const std::int64_t, FM_CHANNELS> firstFrames) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (int channel = 0; channel < FM_CHANNELS; ++channel) {
        const auto c = static_cast<std::size_t>(channel);
        if (counts[c] != 0) list.push_back({{"channel", channel}, {"count", counts[c]}, {"firstFrame", firstFrames[c]}});
    }
    return list;
}

const char* partialKeysJson(kyr::PartialKeys rule) {
    switch (rule) {
        case kyr::PartialKeys::keyedOn: return "keyedOn";
        case kyr::PartialKeys::keyedOnFromSilence: return "auto";
        case kyr::PartialKeys::dropped: break;
    }
    return "dropped";
}

}  // namespace

std::int64_t SongWarnings::partialKeyTotal() const {
    std::int64_t total = 0;
    for (const auto count : partialKeyMasks) total += count;
    return total;
}

bool SongWarnings::any() const {
    return dacWritesDropped > 0 || partialKeyTotal() > 0 || soundingRekeys.total() > 0 || keyDupsKilled > 0 || noLoop ||
           unknownGymCommand || gymCutShort;
}

std::string formatLength(double seconds) {
    const auto whole = static_cast<long long>(std::llround(std::max(0.0, seconds)));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

std::string warningsText(const SongWarnings& warnings) {
    std::vector<std::string> phrases;
    if (warnings.dacWritesDropped > 0) {
        phrases.push_back(std::to_string(warnings.dacWritesDropped) + " DAC writes dropped");
    }
    if (const std::string partial = kyrpak::partialKeyPhrase(warnings.partialKeyMasks, warnings.firstPartialKeyFrame,
                                                             warnings.partialKeys, warnings.partialNoteStarts);
        !partial.empty()) {
        phrases.push_back(partial);
    }
    if (const std::string rekeys = kyrpak::rekeyPhrase(warnings.soundingRekeys, warnings.rekeySounding); !rekeys.empty()) {
        phrases.push_back(rekeys);
    }
    if (warnings.unknownGymCommand) {
        phrases.push_back("log cut at unknown command " + std::to_string(*warnings.unknownGymCommand));
    }
    if (warnings.gymCutShort) phrases.push_back("log ends inside a command");
    if (warnings.noLoop) phrases.push_back("no loop");
    if (phrases.empty()) return "-";
    std::string text;
    for (const auto& phrase : phrases) text += (text.empty() ? "" : "; ") + phrase;
    return text;
}

std::string formatTable(const std::vector<SongReport>& reports, bool best) {
    std::vector<std::string> head{"song", "length", "stream", "module"};
    std::vector<bool> right{false, true, true, true};
    if (best) {
        head.push_back("default");
        right.push_back(true);
    }
    head.insert(head.end(), {"of stream", "verified", "warnings"});
    right.insert(right.end(), {true, false, false});

    std::vector<std::vector<std::string>> rows{head};
    std::string failures;
    int failed = 0;
    for (const auto& report : reports) {
        std::vector<std::string> row{report.input};
        if (report.ok()) {
            row.insert(row.end(), {formatLength(report.seconds), std::to_string(report.streamBytes),
                                   std::to_string(report.moduleBytes)});
            if (best) row.push_back(report.defaultModuleBytes ? std::to_string(*report.defaultModuleBytes) : "-");
            row.insert(row.end(), {percentText(report.moduleBytes, report.streamBytes), report.verified ? "yes" : "no",
                                   warningsText(report.warnings)});
        } else {
            ++failed;
            // The message goes below the table, where its length cannot stretch a column.
            failures += report.input + ": " + *report.error + "\n";
            row.insert(row.end(), head.size() - 3, "-");
            row.insert(row.end(), {"FAILED", warningsText(report.warnings)});
        }
        rows.push_back(std::move(row));
    }
    std::string out = layOut(rows, right);
    out += std::to_string(reports.size() - static_cast<std::size_t>(failed)) + " of " + std::to_string(reports.size()) +
           " songs converted";
    out += failed > 0 ? ", " + std::to_string(failed) + " failed:\n" + failures : "\n";
    return out;
}

std::string formatJson(const std::vector<SongReport>& reports, double elapsedSeconds) {
    using json = nlohmann::ordered_json;
    json songs = json::array();
    int failed = 0;
    for (const auto& report : reports) {
        json song{{"input", report.input}, {"kind", report.kind}, {"ok", report.ok()}};
        if (!report.ok()) {
            ++failed;
            song["error"] = *report.error;
        } else {
            song["error"] = nullptr;
            song["seconds"] = std::round(report.seconds * 100.0) / 100.0;
            song["length"] = formatLength(report.seconds);
            song["frames"] = report.frames;
            song["loopFrame"] = report.loopFrame ? json(*report.loopFrame) : json(nullptr);
            song["streamBytes"] = report.streamBytes;
            song["moduleBytes"] = report.moduleBytes;
            if (report.defaultModuleBytes) song["defaultModuleBytes"] = *report.defaultModuleBytes;
            song["modulePercentOfStream"] =
                report.streamBytes > 0
                    ? std::round(1000.0 * static_cast<double>(report.moduleBytes) / static_cast<double>(report.streamBytes)) / 10.0
                    : 0.0;
            song["verified"] = report.verified;
        }
        const auto& w = report.warnings;
        song["warnings"] = {{"dacWritesDropped", w.dacWritesDropped},
                            {"partialKeyMasks", channelCounts(w.partialKeyMasks, w.firstPartialKeyFrame)},
                            {"partialKeys", partialKeysJson(w.partialKeys)},
                            {"partialNoteStarts", w.partialNoteStarts},
                            {"soundingRekeys", channelCounts(w.soundingRekeys.counts, w.soundingRekeys.firstFrames)},
                            {"keyDupsKilled", w.keyDupsKilled},
                            {"cancelledKeyOns", channelCounts(w.cancelledKeyOns.counts, w.cancelledKeyOns.firstFrames)},
                            {"noLoop", w.noLoop},
                            {"unknownGymCommand", w.unknownGymCommand ? json(*w.unknownGymCommand) : json(nullptr)},
                            {"gymCutShort", w.gymCutShort}};
        song["outputs"] = report.outputs;
        songs.push_back(std::move(song));
    }
    const json document{{"songs", std::move(songs)},
                        {"converted", static_cast<int>(reports.size()) - failed},
                        {"failed", failed},
                        {"elapsedSeconds", std::round(elapsedSeconds * 1000.0) / 1000.0}};
    return document.dump(2) + "\n";
}

}  // namespace kyrbuild
