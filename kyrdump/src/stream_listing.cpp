// kyrdump stream: summary of a KYR stream, then its frames one line each.
#include <vector>

#include "kyr/bytes.hpp"
#include "kyrdump/dump.hpp"
#include "kyrplayer/stream.hpp"
#include "text.hpp"

namespace kyrdump {

namespace {

// Each write's chip number selects one of these two per-frame texts.
constexpr int CHIPS = 2;

// noHeader and tooShort print "none" and no strings. An unterminated header is marked, and the
// strings that were read are still listed.
void printHeader(const kyrplayer::KyrStream& s, std::ostream& out) {
    switch (s.header.status) {
        case kyr::HeaderStatus::noHeader:
        case kyr::HeaderStatus::tooShort:
            out << "header: none\n";
            return;
        case kyr::HeaderStatus::complete:
            out << "header: " << plural(static_cast<std::int64_t>(s.header.headerBytes), "byte", "bytes")
                << " of strings\n";
            break;
        case kyr::HeaderStatus::unterminated:
            out << "header: !! its strings run to the end of the file (" << s.header.headerBytes << " bytes)\n";
            break;
    }
    for (std::size_t i = 0; i < s.headerStrings.size(); ++i) {
        out << "string " << i + 1 << ": " << quoted(s.headerStrings[i]) << "\n";
    }
}

// Folds consecutive empty frames into one line. empty() only accumulates; a run is printed when
// line() needs the output or when flushEmpty is called at the end. Later calls add to the count
// and keep the first number, so empty(5, 1) followed by empty(6, 3) prints "frames 5-8: empty".
class FramePrinter {
public:
    explicit FramePrinter(std::ostream& out) : out_(out) {}

    // A count of 0 or less adds nothing, so frames with no empty run after them leave a pending
    // run untouched.
    void empty(std::int64_t first, std::int64_t count) {
        if (count <= 0) return;
        if (emptyCount_ == 0) emptyFirst_ = first;
        emptyCount_ += count;
    }

    void line(std::int64_t frame, const std::string& text) {
        flushEmpty();
        out_ << "frame " << frame << ": " << text << "\n";
    }

    // The count is reset, so a second call in a row prints nothing.
    void flushEmpty() {
        if (emptyCount_ == 1) out_ << "frame " << emptyFirst_ << ": empty\n";
        if (emptyCount_ > 1) {
            out_ << "frames " << emptyFirst_ << "-" << emptyFirst_ + emptyCount_ - 1 << ": empty\n";
        }
        emptyCount_ = 0;
    }

private:
    std::ostream& out_;
    std::int64_t emptyFirst_ = 0;
    std::int64_t emptyCount_ = 0;
};

}  // namespace

void listStream(std::span<const std::uint8_t> file, const std::string& name, std::ostream& out) {
    const kyrplayer::KyrStream s = kyrplayer::readStream(file);
    out << "stream: " << name << ", " << plural(static_cast<std::int64_t>(file.size()), "byte", "bytes") << "\n";
    printHeader(s, out);
    out << "items: from offset " << s.header.itemsOffset << "\n";
    out << "loop points:";
    if (s.loopPoints.empty()) out << " none";
    for (std::size_t i = 0; i < s.loopPoints.size(); ++i) out << (i == 0 ? " frame " : ", frame ") << s.loopPoints[i];
    out << "\n";
    out << "frames: " << s.frameCount << "\n";
    out << "duration: " << duration(s.frameCount) << "\n";
    out << "invalid codes: " << (s.invalidCodes.empty() ? "none" : std::to_string(s.invalidCodes.size())) << "\n";
    if (s.cutInsideItem) out << "!! the file ends inside an item; the cut item is dropped\n";

    FramePrinter printer(out);
    // Cursor into invalidCodes, kept across frames. Each frame takes the codes at the cursor whose
    // frame number equals its own.
    std::size_t invalid = 0;
    for (const kyrplayer::StreamFrame& frame : s.frames) {
        std::vector<std::string> parts;
        if (frame.loopPoint) parts.emplace_back("loop point");
        std::string chips[CHIPS];
        // Writes are joined per chip in stream order, so writes of F0 to 28 and then 01 to 30 on
        // chip 0 give "chip 0: 28=F0 30=01".
        for (const kyr::ChipWrite& w : s.frameWrites(frame)) {
            std::string& text = chips[w.chip];
            if (!text.empty()) text += ' ';
            text += kyr::hexByte(w.reg);
            text += '=';
            text += kyr::hexByte(w.value);
        }
        for (int chip = 0; chip < CHIPS; ++chip) {
            if (!chips[chip].empty()) parts.push_back("chip " + std::to_string(chip) + ": " + chips[chip]);
        }
        std::string bad;
        for (; invalid < s.invalidCodes.size() && s.invalidCodes[invalid].frame == frame.number; ++invalid) {
            bad += (bad.empty() ? "invalid: " : " ") + kyr::hexByte(s.invalidCodes[invalid].code);
        }
        if (!bad.empty()) parts.push_back(bad);

        // A frame with no loop point, no writes and no invalid codes counts as empty and joins the
        // pending run.
        if (parts.empty()) {
            printer.empty(frame.number, 1);
        } else {
            std::string text;
            for (const std::string& part : parts) text += (text.empty() ? "" : " | ") + part;
            printer.line(frame.number, text);
        }
        // frame.emptyAfter frames with nothing in them follow this one, counted from the next
        // number: frame 10 with emptyAfter 4 adds frames 11-14.
        printer.empty(frame.number + 1, frame.emptyAfter);
    }
    // Prints a run still pending at the end of the stream.
    printer.flushEmpty();
}

}  // namespace kyrdump
