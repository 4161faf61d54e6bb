/*
 * Parses the command line, then runs one conversion. It refuses an input that is the output file,
 * reads the file under MAX_GYM_SIZE and refuses content that is no usable GYM log. It then runs
 * convertGym with hooks that print each pass's size and free the log after decoding. Each failure
 * path writes a console line, a diagnostic or both, and maps to an exit status from driver.hpp.
 * The output file is written only after the console flushes.
 */
#include "kyrconv/driver.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <ostream>

#include "kyr/bytes.hpp"
#include "kyr/file_io.hpp"
#include "kyr/input_kind.hpp"
#include "kyr/input_refusal.hpp"
#include "kyr/number_text.hpp"
#include "kyr/stream_format.hpp"
#include "kyr/version.hpp"
#include "kyr/gym_format.hpp"
#include "kyrconv/convert.hpp"
#include "kyrconv/gym_decode.hpp"

namespace kyrconv {

namespace {

namespace fs = std::filesystem;

using kyr::Bytes;

static_assert(MAX_GYM_SIZE <= std::numeric_limits<std::int32_t>::max(), "sizes are printed as 32-bit counts");

constexpr const char* BANNER = "kyrconv v0.1\n\n";

constexpr const char* USAGE =
    "Usage: kyrconv [--clock HZ] SONG.gym\n"
    "\n"
    "Converts a GYM log (YM2612 and SN76489 writes, one wait per 1/60 s) into the\n"
    "KYR stream out.kyr in the working folder: FM channels 1-3 on chip 0 and 4-6\n"
    "on chip 1 with frequencies rescaled by 17/16, the PSG on the SSGs, each frame\n"
    "reduced to the registers that change. Commands are read from byte 256 on,\n"
    "behind the GYM header. DAC sample writes (drums or voices played as samples)\n"
    "cannot be converted; kyrconv says how many it dropped.\n"
    "\n"
    "out.kyr is written as out.kyr.part and renamed when complete, so a failed or\n"
    "interrupted run leaves an earlier out.kyr as it was.\n"
    "\n"
    "  --clock HZ   make the stream for YM2203s at HZ (1000000 to 8000000): every\n"
    "               note at the nearest pitch the chip holds there, SSG periods\n"
    "               scaled from the PSG's 3579545 Hz (without it: the 17/16 rescale)\n"
    "  -h, --help   show this text        --version   show the version\n"
    "\n"
    "Exit status: 0 converted, 1 input missing, unreadable, too large or not a GYM\n"
    "log, 2 out.kyr or standard output not written, 255 no argument or more than one.\n";

constexpr const char* SHORT_USAGE = "Usage: kyrconv [--clock HZ] SONG.gym   (kyrconv --help tells more)\n";

// Console lines are printf-style; sizes go through long long so that a
// stream grown past 2^31 bytes is not shown wrapped.
void printLine(std::ostream& console, const char* format, long long value) {
    // 96 bytes hold every format used here with a 19-digit long long; snprintf truncates a longer
    // line rather than overrunning the buffer.
    char line[96];
    std::snprintf(line, sizeof line, format, value);
    console << line;
}

// The console line of a failed reading (kept as it always was) and the diagnostic.
int reportInputFailure(const kyr::FileFailure& failure, std::ostream& console, std::ostream& diagnostics) {
    // Only cannotOpen and tooLarge get their own console text; every other read failure prints the
    // path and the system error through strerror.
    switch (failure.error) {
        case kyr::FileError::cannotOpen: console << "Error: no such file.\n"; break;
        case kyr::FileError::tooLarge:
            printLine(console, "Error: file too large: more than %lld bytes.\n", MAX_GYM_SIZE);
            break;
        default:
            console << "Error: cannot read '" << failure.path << "': " << std::strerror(failure.systemError) << ".\n";
            break;
    }
    diagnostics << "kyrconv: " << kyr::describe(failure) << "\n";
    return EXIT_INPUT_ERROR;
}

int reportOutputFailure(const kyr::FileFailure& failure, std::ostream& console, std::ostream& diagnostics) {
    // A failed standard output gets no console line, since the console is the stream that failed;
    // the diagnostic still reports it.
    if (failure.error != kyr::FileError::standardOutputFailed) {
        console << "Error: cannot write '" << failure.path << "': " << std::strerror(failure.systemError) << ".\n";
    }
    diagnostics << "kyrconv: " << kyr::describe(failure) << "\n";
    return EXIT_OUTPUT_ERROR;
}

// Why the file is no GYM log kyrconv can convert, or "" when it is one.
std::string refusal(const std::string& name, std::span<const std::uint8_t> gym) {
    // Checked in order: the detected kind must be one accepted as a GYM log, commands must start
    // inside the file, and the first command byte must have a GYM length. Only the first command
    // is checked here; a later unknown one stops decoding instead.
    const kyr::InputKind kind = kyr::detectInputKind(gym);
    if (!kyr::accepts(kyr::Expected::gymLog, kind)) return kyr::refusalMessage(name, kind, kyr::Expected::gymLog);
    const std::size_t start = kyr::gymCommandStart(gym);
    if (start >= gym.size()) {
        return name + " holds no GYM commands: they start at byte " + std::to_string(kyr::GYM_COMMAND_OFFSET) +
               ", behind the header";
    }
    if (kyr::gymCommandLength(gym[start]) == 0) {
        return name + " is not a GYM log kyrconv can read: its first command, at byte " + std::to_string(start) +
               ", is " + std::to_string(gym[start]) + ", not a GYM command (0 to 3)";
    }
    return {};
}

void reportDecodeStop(const DecodeResult& decoded, const std::string& name, std::ostream& console,
                      std::ostream& diagnostics) {
    // An unknown command does not fail the run: everything decoded before it is kept and written,
    // so this is a console line plus a warning.
    if (decoded.stop == DecodeStop::UnknownCode) {
        printLine(console, "Error: unknown code %lld in stream.\n", decoded.unknownCode);
        diagnostics << "Warning: unknown command " << decoded.unknownCode << " at byte " << decoded.stopPosition
                    << " of " << name << ": the music before it is converted, the rest is left out.\n";
    } else if (decoded.stop == DecodeStop::CutShort) {
        // A command cut short at the end is reported on diagnostics only; the console stays
        // silent.
        diagnostics << "Warning: command cut short at end of file.\n";
    }
    if (decoded.dacWrites > 0) {
        diagnostics << "Warning: dropped " << kyr::groupDigits(decoded.dacWrites)
                    << " DAC sample writes: drums or samples played through the DAC are not converted.\n";
    }
}

int convert(const std::string& inputName, std::optional<TargetClock> clock, std::ostream& console,
            const fs::path& outputPath, std::ostream& diagnostics) {
    // Writing the output would replace the input: refuse rather than lose it.
    std::error_code ec;
    // The error_code overload returns false on any error, such as an output that does not exist
    // yet, so a first run passes this check.
    if (fs::equivalent(inputName, outputPath, ec)) {
        console << "Error: the input is the output file '" << outputPath.string() << "'.\n";
        diagnostics << "kyrconv: " << inputName << " is the output file " << outputPath.string()
                    << ": converting it would replace it\n";
        return EXIT_INPUT_ERROR;
    }
    kyr::FileRead gym = kyr::readWholeFile(inputName, MAX_GYM_SIZE);
    if (!gym.ok()) return reportInputFailure(gym.failure, console, diagnostics);
    // A refused file gets a diagnostic only, with no console line after the banner.
    if (const std::string why = refusal(inputName, gym.bytes); !why.empty()) {
        diagnostics << "kyrconv: " << why << "\n";
        return EXIT_INPUT_ERROR;
    }
    printLine(console, "GYM size: %lld\n", static_cast<long long>(gym.bytes.size()));

    ConversionHooks hooks;
    // convertGym calls this after decodeGym has returned and never reads the log again, so
    // swapping with an empty Bytes releases the log's memory for the later passes.
    hooks.gymRead = [&] { Bytes().swap(gym.bytes); };
    hooks.decoded = [&](const DecodeResult& decoded) {
        reportDecodeStop(decoded, inputName, console, diagnostics);
        printLine(console, "Pure KYR size: %lld\n", static_cast<long long>(decoded.stream.size()));
    };
    hooks.sorted = [&](std::span<const std::uint8_t> sorted) {
        printLine(console, "Sorted chips KYR size: %lld\n", static_cast<long long>(sorted.size()));
    };
    hooks.lastWrites = [&](std::span<const std::uint8_t> last) {
        printLine(console, "Last writes KYR size: %lld\n", static_cast<long long>(last.size()));
    };
    // Only the stream is kept; the stop reason and DAC count were already reported through the
    // decoded hook.
    const Bytes last = convertGym(gym.bytes, clock, hooks).stream;

    // A console that cannot be written fails the run before out.kyr is touched.
    errno = 0;
    // errno is cleared just before the flush so that a code set by the flush can be told from
    // none; a failed flush that leaves errno at 0 is reported as EIO.
    if (!console.flush()) {
        return reportOutputFailure({kyr::FileError::standardOutputFailed, "", errno != 0 ? errno : EIO}, console,
                                   diagnostics);
    }
    // Per driver.hpp the write goes through the .part file, so a failure here leaves an earlier
    // output file as it was.
    if (const kyr::FileFailure failure = kyr::writeWholeFile(outputPath, last); !failure.ok()) {
        return reportOutputFailure(failure, console, diagnostics);
    }
    return EXIT_CONVERTED;
}

}  // namespace

int runConverter(const std::vector<std::string>& commandLine, std::ostream& console, const fs::path& outputPath,
                 std::ostream& diagnostics) {
    // --clock HZ first; without it every command line reads as it always did.
    std::vector<std::string> args = commandLine;
    std::optional<TargetClock> clock;
    std::optional<std::string> clockText;
    // --clock is recognised only as the first argument, as --clock=HZ or as --clock followed by
    // HZ. It is stripped before the other checks, so the remaining arguments are read the same as
    // without it.
    if (!args.empty() && args[0].rfind("--clock=", 0) == 0) {
        clockText = args[0].substr(8);
        args.erase(args.begin());
    } else if (!args.empty() && args[0] == "--clock") {
        // With --clock as the last argument no value follows it, and erasing min(2, size) elements
        // keeps the erase inside the vector.
        clockText = args.size() > 1 ? args[1] : std::string();
        args.erase(args.begin(), args.begin() + std::min<std::ptrdiff_t>(2, static_cast<std::ptrdiff_t>(args.size())));
    }
    // Help and version are answered before the clock text is checked, so --clock with a bad value
    // followed by --help still prints the usage with status 0.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        console << USAGE;
        return EXIT_CONVERTED;
    }
    if (args.size() == 1 && args[0] == "--version") {
        console << kyr::versionLine("kyrconv");
        return EXIT_CONVERTED;
    }
    // The banner is printed for every run that gets past help and version, failing runs included.
    console << BANNER;
    if (clockText) {
        clock = TargetClock::read(*clockText);
        // An unreadable clock value exits with the same status as a wrong argument count.
        if (!clock) {
            diagnostics << "kyrconv: --clock takes " << kyr::targetClockRange() << ", not '" << *clockText << "'\n"
                        << SHORT_USAGE;
            return EXIT_NO_ARGUMENT;
        }
    }
    if (args.size() != 1) {
        // No arguments at all get only the short usage; more than one also get the count.
        if (args.size() > 1) diagnostics << "kyrconv: one GYM file, not " << args.size() << " arguments\n";
        diagnostics << SHORT_USAGE;
        return EXIT_NO_ARGUMENT;
    }
    try {
        return convert(args[0], clock, console, outputPath, diagnostics);
    } catch (const std::bad_alloc&) {
        console << "Error: not enough memory.\n";
        diagnostics << "kyrconv: not enough memory\n";
        return EXIT_INPUT_ERROR;
    }
}

}  // namespace kyrconv
