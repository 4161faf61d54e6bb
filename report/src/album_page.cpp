/*
 * Builds the album page as one HTML string with its stylesheet inline. It emits, in order, the
 * song table (with an optional totals footer), a list of failed songs, the module-bytes section
 * and the options table. Small helpers return HTML fragments that the two section builders
 * concatenate. Every piece of text from the page passes through escapeMarkup, except picture file
 * names, which go through detail::linkText.
 */
#include "report/album_page.hpp"

#include <array>
#include <cctype>
#include <cstdio>

#include "kyr/number_text.hpp"
#include "markup.hpp"

namespace report {

namespace {

using detail::escapeMarkup;

// Indexed by channel; moduleBytesSection hands these to barHtml and keyHtml in channelNames order,
// so colours[i] always belongs to part i.
constexpr std::array<const char*, kyr::CHANNEL_COUNT> CHANNEL_COLOURS = {"#1f77b4", "#ff7f0e", "#2ca02c",
                                                                          "#d62728", "#9467bd", "#8c564b"};
// KIND_COLOURS and KIND_NAMES pair by index with the byKind list: the header first, then the
// ChannelBytes fields in declaration order.
constexpr std::array<const char*, 7> KIND_COLOURS = {"#7f7f7f", "#1f77b4", "#17becf", "#bcbd22",
                                                     "#ff7f0e", "#9467bd", "#c7c7c7"};
constexpr std::array<const char*, 7> KIND_NAMES = {"header", "frame ops", "slides", "waits",
                                                   "repeat blocks", "references", "loop and end marks"};

// The .bar rule makes each bar a flex row, so the spans' percentage widths sit side by side within
// the 420 px box.
constexpr const char* STYLE =
    "body{font-family:sans-serif;margin:1.5em;color:#222}"
    "table{border-collapse:collapse;margin-bottom:1.5em}"
    "th,td{border:1px solid #ccc;padding:3px 8px;text-align:left;vertical-align:middle}"
    "td.n{text-align:right}"
    "tr.failed td{background:#fbe3e3}"
    "tfoot td{font-weight:bold}"
    ".bar{display:flex;width:420px;height:14px;border:1px solid #999;background:#fff}"
    ".bar span{display:block;height:100%}"
    ".key span{display:inline-block;width:10px;height:10px;margin:0 4px 0 12px}";

// Two decimals; a zero or negative whole gives "0.00" instead of dividing by zero. Example: 1 of 3
// is "33.33".
std::string percentOf(std::int64_t part, std::int64_t whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0);
    return text;
}

// A bar of parts side by side; each part's title gives its name and bytes.
std::string barHtml(const std::vector<std::pair<std::string, std::int64_t>>& parts,
                    const std::vector<const char*>& colours) {
    // Every part counts toward the whole, but parts of zero or less get no span. Rounding can
    // leave the widths a little short of 100%: three parts of 1 give 33.33 each, 99.99 in all. If
    // every part is zero, the result is an empty bar.
    std::int64_t whole = 0;
    for (const auto& part : parts) whole += part.second;
    std::string html = "<div class=\"bar\">";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].second <= 0) continue;
        html += "<span style=\"width:" + percentOf(parts[i].second, whole) + "%;background:" + colours[i] + "\" title=\"" +
                escapeMarkup(parts[i].first) + ": " + std::to_string(parts[i].second) + " bytes\"></span>";
    }
    return html + "</div>";
}

// Each swatch is an empty coloured span before its name; `colours` needs at least as many entries
// as `names`.
std::string keyHtml(const std::vector<std::string>& names, const std::vector<const char*>& colours) {
    std::string html = "<p class=\"key\">";
    for (std::size_t i = 0; i < names.size(); ++i) {
        html += "<span style=\"background:" + std::string(colours[i]) + "\"></span>" + escapeMarkup(names[i]);
    }
    return html + "</p>\n";
}

// Example: "12.5 %" and "1:23" are right-aligned; "3 songs" and "" are not, because either a
// character falls outside the set or there is no first character.
std::string cellHtml(const std::string& text) {
    // Numbers and percentages read right-aligned.
    const bool number = !text.empty() && (std::isdigit(static_cast<unsigned char>(text.front())) != 0) &&
                        text.find_first_not_of("0123456789.:% ") == std::string::npos;
    return std::string(number ? "<td class=\"n\">" : "<td>") + escapeMarkup(text) + "</td>";
}

// Songs without moduleBytes are skipped, but the keys and the table head are always written, so a
// page where no song has bytes gets a table with an empty body.
std::string moduleBytesSection(const AlbumPage& page) {
    std::vector<std::string> channelNames;
    std::vector<const char*> channelColours(CHANNEL_COLOURS.begin(), CHANNEL_COLOURS.end());
    for (int channel = 0; channel < kyr::CHANNEL_COUNT; ++channel) channelNames.push_back(kyr::channelName(channel));
    const std::vector<const char*> kindColours(KIND_COLOURS.begin(), KIND_COLOURS.end());
    const std::vector<std::string> kindNames(KIND_NAMES.begin(), KIND_NAMES.end());

    std::string html = "<h2>Module bytes</h2>\n";
    html += "<p>By channel:</p>\n" + keyHtml(channelNames, channelColours);
    html += "<p>By kind of op:</p>\n" + keyHtml(kindNames, kindColours);
    html += "<table>\n<thead><tr><th>" + escapeMarkup(page.columns.empty() ? "song" : page.columns.front()) +
            "</th><th>by channel</th><th>by kind of op</th></tr></thead>\n<tbody>\n";
    for (const auto& song : page.songs) {
        if (!song.moduleBytes) continue;
        const ModuleBytes& bytes = *song.moduleBytes;
        std::vector<std::pair<std::string, std::int64_t>> byChannel;
        // Per-kind totals across the six channels. The header belongs to no channel, so it joins
        // only the by-kind bar.
        ChannelBytes sum;
        for (int channel = 0; channel < kyr::CHANNEL_COUNT; ++channel) {
            const ChannelBytes& c = bytes.channels[static_cast<std::size_t>(channel)];
            byChannel.emplace_back(channelNames[static_cast<std::size_t>(channel)], c.total());
            sum.frameOps += c.frameOps;
            sum.slides += c.slides;
            sum.waits += c.waits;
            sum.repeatBlocks += c.repeatBlocks;
            sum.references += c.references;
            sum.marks += c.marks;
        }
        const std::vector<std::pair<std::string, std::int64_t>> byKind = {
            {kindNames[0], bytes.header},      {kindNames[1], sum.frameOps},     {kindNames[2], sum.slides},
            {kindNames[3], sum.waits},         {kindNames[4], sum.repeatBlocks}, {kindNames[5], sum.references},
            {kindNames[6], sum.marks}};
        // Labelled by the song's first cell, with no link to its picture; a song with no cells
        // gets an empty label.
        html += "<tr><td>" + escapeMarkup(song.cells.empty() ? std::string() : song.cells.front()) + "</td><td>" +
                barHtml(byChannel, channelColours) + "</td><td>" + barHtml(byKind, kindColours) + "</td></tr>\n";
    }
    return html + "</tbody>\n</table>\n";
}

}  // namespace

std::string renderAlbumPage(const AlbumPage& page) {
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>" +
                       escapeMarkup(page.title) + "</title>\n<style>" + STYLE + "</style>\n</head>\n<body>\n";
    html += "<h1>" + escapeMarkup(page.title) + "</h1>\n";

    html += "<table>\n<thead><tr>";
    for (const auto& column : page.columns) html += "<th>" + escapeMarkup(column) + "</th>";
    html += "</tr></thead>\n<tbody>\n";
    for (const auto& song : page.songs) {
        // A failed song keeps its row in the main table; the class only shades it through STYLE.
        html += song.error ? "<tr class=\"failed\">" : "<tr>";
        // The column count sets the number of cells: missing cells render blank and cells beyond
        // the last column are dropped.
        for (std::size_t i = 0; i < page.columns.size(); ++i) {
            const std::string cell = i < song.cells.size() ? song.cells[i] : std::string();
            // Only the first column links, and only when a picture name is set.
            if (i == 0 && !song.picture.empty()) {
                html += "<td><a href=\"" + detail::linkText(song.picture) + "\">" + escapeMarkup(cell) + "</a></td>";
            } else {
                html += cellHtml(cell);
            }
        }
        html += "</tr>\n";
    }
    html += "</tbody>\n";
    // Written only when totals exist, padded or cut to the column count like the song rows.
    if (!page.totals.empty()) {
        html += "<tfoot><tr>";
        for (std::size_t i = 0; i < page.columns.size(); ++i) html += cellHtml(i < page.totals.size() ? page.totals[i] : "");
        html += "</tr></tfoot>\n";
    }
    html += "</table>\n";

    // A first pass over the songs, so the "Failed songs" heading appears only when at least one
    // song has an error.
    bool failures = false;
    for (const auto& song : page.songs) failures = failures || song.error.has_value();
    if (failures) {
        html += "<h2>Failed songs</h2>\n<ul>\n";
        for (const auto& song : page.songs) {
            if (!song.error) continue;
            html += "<li>" + escapeMarkup(song.cells.empty() ? std::string() : song.cells.front()) + ": " +
                    escapeMarkup(*song.error) + "</li>\n";
        }
        html += "</ul>\n";
    }

    html += moduleBytesSection(page);

    // Options appear in the order given, each name as a row header.
    html += "<h2>Options</h2>\n<table>\n<tbody>\n";
    for (const auto& [name, value] : page.options) {
        html += "<tr><th>" + escapeMarkup(name) + "</th><td>" + escapeMarkup(value) + "</td></tr>\n";
    }
    html += "</tbody>\n</table>\n</body>\n</html>\n";
    return html;
}

}  // namespace report
