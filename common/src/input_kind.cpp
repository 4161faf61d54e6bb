#include "kyr/input_kind.hpp"

#include <algorithm>
#include <cstddef>

#include "kyr/gym_format.hpp"
#include "kyr/module_format.hpp"
#include "kyr/stream_format.hpp"

namespace kyr {

namespace {

// A stream may hold stray invalid code bytes (the compiler reports and skips
// each); GYM logs read as streams give one in 6 to 25 items, noise one in 3.
// A stream as kyrconv writes it has none.
constexpr std::size_t ITEMS_PER_INVALID_CODE = 16;
constexpr std::size_t ITEMS_PER_INVALID_CODE_CLEAN = 64;

template <std::size_t N>
bool startsWith(std::span<const std::uint8_t> file, const std::array<std::uint8_t, N>& signature) {
    return file.size() >= N && std::equal(signature.begin(), signature.end(), file.begin());
}

bool startsWith(std::span<const std::uint8_t> file, std::string_view signature) {
    return file.size() >= signature.size() &&
           std::equal(signature.begin(), signature.end(), file.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// Commands from byte 256 on that make a GYM log even where the file also
// reads as a damaged stream.
constexpr int HEADER_SPACE_GYM_COMMANDS = 16;

// The first `count` commands from byte 256 (all of them, if fewer) are GYM
// commands; the file may end inside the last one.  The converter stops at an
// unknown command, so one command there is already a log it converts.
bool gymCommandsAtHeaderEnd(std::span<const std::uint8_t> file, int count) {
    std::size_t pos = GYM_COMMAND_OFFSET;
    if (pos >= file.size()) return false;
    for (int i = 0; i < count && pos < file.size(); ++i) {
        const std::size_t length = gymCommandLength(file[pos]);
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

// Every byte before 256 (or before the end of a shorter file) lies inside a
// GYM command read from offset 0; the file may end inside the last one.
// Text or a header put there breaks the reading.
bool headerSpaceReadsAsCommands(std::span<const std::uint8_t> file) {
    const std::size_t end = std::min(file.size(), GYM_COMMAND_OFFSET);
    for (std::size_t pos = 0; pos < end;) {
        const std::size_t length = gymCommandLength(file[pos]);
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

bool zeroHeaderSpace(std::span<const std::uint8_t> file) {
    return file.size() > GYM_COMMAND_OFFSET &&
           std::all_of(file.begin(), file.begin() + GYM_COMMAND_OFFSET, [](std::uint8_t b) { return b == GYM_WAIT; });
}

bool writesBeforeHeaderEnd(std::span<const std::uint8_t> file) {
    const auto end = file.begin() + static_cast<std::ptrdiff_t>(std::min(file.size(), GYM_COMMAND_OFFSET));
    return std::any_of(file.begin(), end, [](std::uint8_t b) { return b != GYM_WAIT; });
}

// The items from offset 0 read by the stream's rules.
struct StreamReading {
    std::size_t items = 0;
    std::size_t invalidCodes = 0;
    bool framed = false;  // some frame end, empty-frame run or end of stream

    // One invalid code is let pass besides, so that a short stream with one stray byte is still one.
    bool plausible() const {
        const std::size_t counted = invalidCodes > 0 ? invalidCodes - 1 : 0;
        return framed && counted * ITEMS_PER_INVALID_CODE <= items;
    }
    bool clean() const { return framed && invalidCodes * ITEMS_PER_INVALID_CODE_CLEAN <= items; }
};

StreamReading readAsStream(std::span<const std::uint8_t> file) {
    StreamReading reading;
    for (std::size_t pos = 0; pos < file.size(); ++reading.items) {
        const std::uint8_t code = file[pos];
        if (isInvalidCode(code)) ++reading.invalidCodes;
        if (code == FRAME_END || code == EMPTY_FRAMES || code == STREAM_END) reading.framed = true;
        pos += isRegisterNumber(code) || code == EMPTY_FRAMES ? 2 : 1;
    }
    return reading;
}

}  // namespace

InputKind detectInputKind(std::span<const std::uint8_t> file) {
    if (file.empty()) return InputKind::empty;
    if (startsWith(file, GYM_MAGIC)) return InputKind::gymLog;
    if (startsWith(file, VGM_SIGNATURE)) return InputKind::vgm;
    if (startsWith(file, GZIP_SIGNATURE)) return InputKind::gzip;
    if (startsWith(file, MODULE_SIGNATURE)) return InputKind::module;
    if (startsWith(file, STREAM_MAGIC)) return InputKind::kyrStream;
    if (zeroHeaderSpace(file) && gymCommandsAtHeaderEnd(file, 1)) return InputKind::gymLog;
    if (writesBeforeHeaderEnd(file) && headerSpaceReadsAsCommands(file)) return InputKind::rawGymLog;
    // A few stream bytes can pass for GYM commands: a clean stream reading
    // wins over any GYM reading, a damaged one over a log that goes bad
    // within its first commands.
    const StreamReading stream = readAsStream(file);
    if (gymCommandsAtHeaderEnd(file, HEADER_SPACE_GYM_COMMANDS) && !stream.clean()) return InputKind::gymLog;
    if (gymCommandsAtHeaderEnd(file, 1) && !stream.plausible()) return InputKind::gymLog;
    if (stream.plausible()) return InputKind::kyrStream;
    return InputKind::unknown;
}

std::string_view inputKindName(InputKind kind) {
    switch (kind) {
        case InputKind::empty: return "an empty file";
        case InputKind::gymLog: return "a GYM log";
        case InputKind::rawGymLog: return "a GYM log without its header";
        case InputKind::vgm: return "a VGM file";
        case InputKind::gzip: return "gzip-compressed data";
        case InputKind::kyrStream: return "a KYR stream";
        case InputKind::module: return "a module";
        case InputKind::unknown: return "none of the files these programs read";
    }
    return "";
}

}  // namespace kyr
