#include "kyrpak/driver.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <string>

#include "kyr/command_words.hpp"
#include "kyr/file_io.hpp"
#include "kyr/input_kind.hpp"
#include "kyr/input_refusal.hpp"
#include "kyr/number_text.hpp"
#include "kyr/stream_format.hpp"
#include "kyr/version.hpp"
#include "kyrpak/best_parse.hpp"
#include "kyrpak/module_fit.hpp"
#include "kyrpak/block_io.hpp"
#include "kyrpak/channel_pipeline.hpp"
#include "kyrpak/module.hpp"
#include "kyrpak/module_compiler.hpp"
#include "kyrpak/passes.hpp"
#include "kyrpak/statistics.hpp"
#include "kyrpak/voice_code.hpp"

namespace kyrpak {
namespace {

namespace fs = std::filesystem;

constexpr const char* BANNER = "============================= KYR compiler v1.1 ===============================\n";

// The run's private folder: hidden, beside the module.
constexpr std::string_view TEMPORARY_FOLDER_PREFIX = ".kyrpak-";

// A channel file is the channel code of a stream of at most MAX_INPUT_SIZE
// bytes; anything far larger was not written by this run.
constexpr std::uint64_t MAX_CHANNEL_FILE_SIZE = 4 * MAX_INPUT_SIZE;

constexpr const char* USAGE =
    "Usage: kyrpak [--best] [--ssg] [--partial-keys off|on|auto] [--no-rekey] [STREAM.kyr]\n"
    "\n"
    "Compiles the six FM channels of a KYR stream (kyrconv's out.kyr, or one from\n"
    "kyrtag) into channel code, compresses each (frequency slides, repeat blocks,\n"
    "references) and writes the module beside the input: the input's name with a\n"
    "last extension of up to three characters replaced by .kyc. Without an\n"
    "argument the input is qorl5.kyd. The SSG part of the stream is compiled only\n"
    "with --ssg.\n"
    "\n"
    "The console shows one line per channel (the sizes after each pass), the\n"
    "statistics and the module's size; README.md explains each report. The\n"
    "temporary files temp and tempkyr0..tempkyr5 live in a folder of the run's own,\n"
    "removed on every exit; the module is written as NAME.part and renamed when\n"
    "complete, so an interrupted run leaves an earlier module as it was.\n"
    "\n"
    "  --best       the smallest channel code the op set allows, for the same\n"
    "               player (slower; the console shows the sizes of that code)\n"
    "  --ssg        also the stream's SSG part, as the voices of an extended\n"
    "               module (README.md, \"SSG voices\"); their sizes go to standard\n"
    "               error, the console stays as it is\n"
    "  --partial-keys off|on|auto\n"
    "               a key write for some operators only: off (the default) drops\n"
    "               it, the module has no such event; on makes it a key-on of the\n"
    "               channel; auto makes it a key-on where it starts a note on a\n"
    "               channel whose operators are all off, and drops the rest\n"
    "  --no-rekey   no key-on for a channel already keyed on (the chip leaves such\n"
    "               a note sounding; the module's key-on restarts it)\n"
    "  Modules made with these two are checked with the same options of\n"
    "  kyrdump verify.\n"
    "  -h, --help   show this text        --version   show the version\n"
    "\n"
    "Exit status: 0 module written, 1 empty input, 2 input/output error, 3 module\n"
    "too large for its 16-bit offsets, 4 refused before anything was written (not\n"
    "a KYR stream, too large, the module itself, or a bad command line).\n";

constexpr const char* SHORT_USAGE =
    "Usage: kyrpak [--best] [--ssg] [--partial-keys off|on|auto] [--no-rekey] [STREAM.kyr]   (kyrpak --help tells more)\n";

// What can go wrong with the input besides a failed file operation: the
// readings of one run must see one file with a header that can be read.
enum class InputError {
    shorterThanHeaderCheck,
    unterminatedHeader,
    changed,
    grew,
    headerChanged,
    channelFileChanged,
};

std::string inputErrorMessage(InputError error) {
    switch (error) {
        case InputError::shorterThanHeaderCheck: return "shorter than the 4 bytes of the header check";
        case InputError::unterminatedHeader: return "a header string has no terminator before the end of the file";
        case InputError::changed: return "the file changed during the run";
        case InputError::grew:
            return "the file grew beyond " + std::to_string(MAX_INPUT_SIZE) + " bytes during the run";
        case InputError::headerChanged: return "the header changed during the run";
        case InputError::channelFileChanged: return "its size changed during the run";
    }
    return "unknown error";
}

// Thrown inside the run, caught once in runCompiler.
struct InputFailure {
    InputError error;
    std::string path;
};

[[noreturn]] void throwIfFailed(const kyr::FileFailure& failure) { throw IoError(failure); }

void check(const kyr::FileFailure& failure) {
    if (!failure.ok()) throwIfFailed(failure);
}

// Reads the rest of an open file through the block reader; more than
// MAX_INPUT_SIZE bytes means the file grew while the run read it.
Bytes readRest(kyr::InputFile& file, Console& console) {
    BlockReader reader(file, console);
    Bytes bytes;
    for (;;) {
        const std::uint8_t b = reader.readByte();
        if (reader.eofState() == 0) break;
        bytes.push_back(b);
        if (static_cast<long long>(bytes.size()) > MAX_INPUT_SIZE) throw InputFailure{InputError::grew, file.path()};
    }
    return bytes;
}

Bytes readThroughBlocks(const fs::path& path, Console& console) {
    kyr::InputFile file(path);
    check(file.failure());
    return readRest(file, console);
}

// Writes a whole file, created beforehand, through the block writer and puts
// it in place; returns the bytes written.
std::int32_t writeThroughBlocks(kyr::OutputFile& file, std::span<const std::uint8_t> bytes) {
    BlockWriter writer(file);
    writer.writeBytes(bytes);
    writer.flushWriter();
    if (!file.commit()) throwIfFailed(file.failure());
    return writer.bytesOut();
}

kyr::OutputFile createOutput(const fs::path& path, kyr::Durability durability = kyr::Durability::flushed) {
    kyr::OutputFile file(path, {.durability = durability});
    check(file.failure());
    return file;
}

// Passes 3 and 4 load their channel file in one read and write it whole.
Bytes readWhole(const fs::path& path) {
    kyr::FileRead read = kyr::readWholeFile(path, MAX_CHANNEL_FILE_SIZE);
    check(read.failure);
    return std::move(read.bytes);
}

std::int32_t writeWhole(const fs::path& path, std::span<const std::uint8_t> bytes) {
    check(kyr::writeWholeFile(path, bytes, {.durability = kyr::Durability::temporary}));
    return static_cast<std::int32_t>(bytes.size());
}

struct HeaderFacts {
    bool hasHeader = false;
    std::int32_t headerBytes = 0;
    Bytes strings;  // the three strings with their terminators
};

// Reads the magic and, when present, the three header strings straight from
// the file, leaving it at the first item.
HeaderFacts checkHeader(kyr::InputFile& file) {
    std::array<std::uint8_t, kyr::STREAM_MAGIC.size()> magic{};
    if (file.read(magic) != magic.size()) {
        check(file.failure());
        throw InputFailure{InputError::shorterThanHeaderCheck, file.path()};
    }
    HeaderFacts facts;
    facts.hasHeader = magic == kyr::STREAM_MAGIC;
    if (!facts.hasHeader) {
        if (!file.rewind()) throwIfFailed(file.failure());
        return facts;
    }
    for (int i = 0; i < kyr::HEADER_STRING_COUNT; ++i) {
        // Each string up to and including its terminator.
        for (;;) {
            const int c = file.readByte();
            if (c < 0) {
                check(file.failure());
                throw InputFailure{InputError::unterminatedHeader, file.path()};
            }
            ++facts.headerBytes;
            facts.strings.push_back(static_cast<std::uint8_t>(c));
            if (c == 0) break;
        }
    }
    return facts;
}

// What a reading of the input found, to tell that every reading saw the same file.
struct InputPrint {
    std::size_t size = 0;
    std::uint64_t digest = 0;
    bool operator==(const InputPrint&) const = default;
};

InputPrint printOf(const HeaderFacts& header, std::span<const std::uint8_t> items) {
    std::uint64_t digest = 0xcbf29ce484222325ULL;  // FNV-1a
    auto add = [&digest](std::span<const std::uint8_t> bytes) {
        for (const std::uint8_t b : bytes) digest = (digest ^ b) * 0x100000001b3ULL;
    };
    add(header.strings);
    add(items);
    return {header.strings.size() + items.size() + (header.hasHeader ? kyr::STREAM_MAGIC.size() : 0), digest};
}

// kyrpak's store: each channel reads the input afresh, and its code moves
// through the run's temporary files between the passes.
struct Run : ChannelStore {
    Run(std::string name, std::uint64_t size, Console& con, const kyr::TemporaryFolder& temporary,
        const CompileOptions& compileOptions)
        : inputName(std::move(name)), inputSize(size), console(con), folder(temporary), options(compileOptions) {}

    std::string inputName;
    std::uint64_t inputSize = 0;
    Console& console;
    const kyr::TemporaryFolder& folder;
    Statistics stats;
    HeaderFacts header;
    std::array<std::int32_t, CHANNEL_COUNT> channelSize{};
    kyr::ModuleExtension extension;  // --ssg: the voices, behind the channel codes
    std::optional<InputPrint> inputPrint;  // from the first reading
    CompileOptions options;  // --best: the cost-based parse in place of passes 3 and 4; the key rules

    Bytes channelItems;
    fs::path intermediatePath;
    fs::path channelPath;
    std::optional<kyr::OutputFile> intermediate;
    std::optional<kyr::OutputFile> channelFile;

    std::span<const std::uint8_t> items(int channelIndex) override;
    // Passes 1 and 2 create their output file before they run: one that
    // cannot be created stops the run before the pass reports anything.
    void openEvents(int channelIndex) override;
    void keepEvents(const Bytes& events) override { writeThroughBlocks(*intermediate, events); }
    Bytes loadEvents(Bytes) override { return readThroughBlocks(intermediatePath, console); }
    void openCode(int) override { channelFile.emplace(createOutput(channelPath, kyr::Durability::temporary)); }
    void keepSlid(const Bytes& slid) override {
        check(kyr::removeFile(intermediatePath));
        writeThroughBlocks(*channelFile, slid);
    }
    // Passes 3 and 4 load their channel file in one read and write it whole.
    void keepCode(const Bytes& code) override { writeWhole(channelPath, code); }
    Bytes loadCode(Bytes) override { return readWhole(channelPath); }

    Bytes headerStringsAgain() const;
    std::string overflowDetail() const;
    std::string voiceSummary() const;
    int writeModule();
};

std::span<const std::uint8_t> Run::items(int) {
    {
        kyr::InputFile input(inputName);
        check(input.failure());
        header = checkHeader(input);
        channelItems = readRest(input, console);
    }
    // Six readings must see one file: a file changed, shortened or replaced
    // between them would give channels of different songs.
    const InputPrint print = printOf(header, channelItems);
    if (!inputPrint) inputPrint = print;
    if (print != *inputPrint) throw InputFailure{InputError::changed, inputName};
    return channelItems;
}

void Run::openEvents(int channelIndex) {
    intermediatePath = folder.file(INTERMEDIATE_FILE);
    channelPath = folder.file(channelFileName(channelIndex));
    intermediate.emplace(createOutput(intermediatePath, kyr::Durability::temporary));
}

// The header strings read once more for the module; they must be the ones
// the channel compilations saw.
Bytes Run::headerStringsAgain() const {
    kyr::InputFile input(inputName);
    check(input.failure());
    Bytes bytes(kyr::STREAM_MAGIC.size() + static_cast<std::size_t>(header.headerBytes));
    if (input.read(bytes) != bytes.size()) {
        check(input.failure());
        throw InputFailure{InputError::headerChanged, inputName};
    }
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kyr::STREAM_MAGIC.size()));
    if (bytes != header.strings) throw InputFailure{InputError::headerChanged, inputName};
    return bytes;
}

// What outgrew the offsets and how much of the song fits, found by compiling
// the stream again in memory (it failed already, so time is no concern).
std::string Run::overflowDetail() const {
    const kyr::FileRead input = kyr::readWholeFile(inputName, MAX_INPUT_SIZE);
    if (input.ok()) {
        const ModuleCompilation failed = compileModule(input.bytes, options);
        if (failed.error == CompileError::moduleTooLarge) {
            return moduleFitText(findModuleFit(input.bytes, failed, options));
        }
    }
    return "a channel would start beyond offset 65535";
}

std::string Run::voiceSummary() const {
    std::int64_t total = static_cast<std::int64_t>(kyr::EXTENSION_TABLE_SIZE);
    std::string each;
    for (std::size_t v = 0; v < extension.voiceCodes.size(); ++v) {
        if (extension.voiceCodes[v].empty()) continue;
        total += static_cast<std::int64_t>(extension.voiceCodes[v].size());
        each += (each.empty() ? "" : ", ") + std::string(kyr::voiceName(static_cast<int>(v))) + " " +
                kyr::groupDigits(extension.voiceCodes[v].size());
    }
    return "SSG voices " + kyr::groupDigits(static_cast<std::uint64_t>(total)) + " bytes (" + each + ")";
}

int Run::writeModule() {
    const std::string name = moduleName(inputName);
    // Without a stream header the module holds three empty strings.
    const auto offsets = channelOffsets(
        static_cast<std::int64_t>(kyr::headerStringAreaSize(header.hasHeader, static_cast<std::size_t>(header.headerBytes))),
        channelSize);
    if (!offsets) {
        // A 16-bit offset cannot address the channel; no module is better than a broken one.
        console.error("kyrpak: module too large: " + overflowDetail() + "; no module written\n");
        return EXIT_MODULE_TOO_LARGE;
    }
    // --ssg: the extension table stands where channel 5's code ends.
    std::optional<Bytes> extensionPart;
    const std::size_t tablePosition = static_cast<std::size_t>(offsets->back()) +
                                      static_cast<std::size_t>(channelSize[CHANNEL_COUNT - 1]);
    const bool extended = std::any_of(extension.voiceCodes.begin(), extension.voiceCodes.end(),
                                      [](const Bytes& code) { return !code.empty(); });
    if (extended) {
        extensionPart = kyr::extensionBytes(tablePosition, extension);
        if (!extensionPart) {
            console.error("kyrpak: module too large: " + overflowDetail() + "; no module written\n");
            return EXIT_MODULE_TOO_LARGE;
        }
    }
    const Bytes headerStrings = header.hasHeader ? headerStringsAgain() : Bytes{};

    kyr::OutputFile module = createOutput(name);
    BlockWriter writer(module);
    Bytes moduleStart = moduleHeader(*offsets, headerStrings);
    if (extensionPart) kyr::setExtensionWord(moduleStart, tablePosition);
    writer.writeBytes(moduleStart);
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        const fs::path channelPath = folder.file(channelFileName(channel));
        const Bytes code = readThroughBlocks(channelPath, console);
        if (code.size() != static_cast<std::size_t>(channelSize[static_cast<std::size_t>(channel)])) {
            throw InputFailure{InputError::channelFileChanged, channelPath.string()};
        }
        writer.writeBytes(code);
        check(kyr::removeFile(channelPath));
    }
    if (extensionPart) writer.writeBytes(*extensionPart);
    writer.flushWriter();
    // Until here the module is NAME.part; a failure above removed it.
    if (!module.commit()) throwIfFailed(module.failure());
    console.print("total bytes=" + std::to_string(writer.bytesOut()) + "\n");

    const auto moduleSize = static_cast<std::uint64_t>(writer.bytesOut());
    char share[32];
    std::snprintf(share, sizeof share, "%.1f",
                  inputSize == 0 ? 0.0 : 100.0 * static_cast<double>(moduleSize) / static_cast<double>(inputSize));
    std::string summary = "wrote " + name + ": " + kyr::groupDigits(moduleSize) + " bytes, " + share + " % of the " +
                          kyr::groupDigits(inputSize) + "-byte stream";
    // Notes the module cannot carry as the stream has them.
    for (const std::string& phrase :
         {cancelledKeyOnPhrase(stats.cancelledKeyOns),
          partialKeyPhrase(stats.partialKeyMasks.counts, stats.partialKeyMasks.firstFrames,
                           options.keyRules.partialKeys, stats.partialNoteStarts.total()),
          rekeyPhrase(stats.soundingRekeys, options.keyRules.rekeySounding)}) {
        if (!phrase.empty()) summary += "; " + phrase;
    }
    if (extensionPart) summary += "; " + voiceSummary();
    console.error(summary + "\n");
    return 0;
}

// The module name when it is the input itself (the same path or a link to
// it): writing the module would lose the input.
bool moduleIsInput(const std::string& inputName) {
    std::error_code ec;
    return fs::equivalent(inputName, moduleName(inputName), ec);
}

std::string describeIoFailure(const kyr::FileFailure& failure) {
    std::string text = "kyrpak: input/output error: " + kyr::describe(failure);
    if (failure.systemError != 0) text += " (error " + std::to_string(failure.systemError) + ")";
    return text + "\n";
}

std::string describeTooLarge(const std::string& inputName, const kyr::FileFailure& failure) {
    const std::string size = failure.size != 0 ? "has " + std::to_string(failure.size) + " bytes"
                                               : "holds more than " + std::to_string(failure.limit) + " bytes";
    return "kyrpak: input too large: '" + inputName + "' " + size + ", the limit is " + std::to_string(MAX_INPUT_SIZE) +
           "\n";
}

int compile(const std::string& inputName, Console& console, const CompileOptions& options) {
    // The input is read once for each channel: a pipe or a device would not
    // give the same bytes again (or would wait for a writer).
    std::error_code ec;
    const fs::file_status status = fs::status(inputName, ec);
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status)) {
        console.error("kyrpak: " + inputName +
                      " is not a regular file: kyrpak reads its input once per channel; "
                      "save the stream to a file first\n");
        return EXIT_INPUT_REFUSED;
    }
    const kyr::FileRead input = kyr::readWholeFile(inputName, MAX_INPUT_SIZE);
    if (input.failure.error == kyr::FileError::tooLarge) {
        console.error(describeTooLarge(inputName, input.failure));
        return EXIT_INPUT_REFUSED;
    }
    check(input.failure);
    if (input.bytes.empty()) {
        console.error("kyrpak: " + kyr::refusalMessage(inputName, kyr::InputKind::empty, kyr::Expected::kyrStream) +
                      "\n");
        return EXIT_EMPTY_INPUT;
    }
    // The kind first: a module given as the input is the wrong kind of file, whatever its name.
    if (const kyr::InputKind kind = kyr::detectInputKind(input.bytes); !kyr::accepts(kyr::Expected::kyrStream, kind)) {
        console.error("kyrpak: " + kyr::refusalMessage(inputName, kind, kyr::Expected::kyrStream) + "\n");
        return EXIT_INPUT_REFUSED;
    }
    if (moduleIsInput(inputName)) {
        console.error("kyrpak: input refused: '" + inputName + "' is the file '" + moduleName(inputName) +
                      "' that the run writes; move it or rename it\n");
        return EXIT_INPUT_REFUSED;
    }

    std::vector<std::string> temporaryNames{INTERMEDIATE_FILE};
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) temporaryNames.push_back(channelFileName(channel));
    const kyr::TemporaryFolder folder(fs::path(moduleName(inputName)).parent_path(), TEMPORARY_FOLDER_PREFIX,
                                      std::move(temporaryNames));
    check(folder.failure());

    console.print(BANNER);
    console.print("input file=" + inputName + "\n");
    Run run(inputName, input.bytes.size(), console, folder, options);
    const auto codes = compileChannels(run, options, run.stats, console);
    for (std::size_t c = 0; c < codes.size(); ++c) run.channelSize[c] = static_cast<std::int32_t>(codes[c].size());
    if (options.ssg) {
        const std::span<const std::uint8_t> stream(input.bytes);
        run.extension.voiceCodes = compileVoices(stream.subspan(kyr::findStreamHeader(stream).itemsOffset), options.best);
    }
    return run.writeModule();
}

}  // namespace

std::string channelFileName(int channelIndex) { return "tempkyr" + std::to_string(channelIndex); }

int runCompiler(const std::vector<std::string>& commandLine, Console& console) {
    try {
        // The options first; everything else reads as it always did.
        CompileOptions options;
        std::size_t first = 0;
        while (first < commandLine.size()) {
            if (commandLine[first] == "--best") {
                options.best = true;
                ++first;
                continue;
            }
            if (commandLine[first] == "--ssg") {
                options.ssg = true;
                ++first;
                continue;
            }
            std::string error;
            const std::size_t taken = kyr::readKeyOption(commandLine, first, options.keyRules, error);
            if (!error.empty()) {
                console.error("kyrpak: " + error + "\n" + SHORT_USAGE);
                return EXIT_INPUT_REFUSED;
            }
            if (taken == 0) break;
            first += taken;
        }
        const std::vector<std::string> args(commandLine.begin() + static_cast<std::ptrdiff_t>(first), commandLine.end());
        if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
            console.print(USAGE);
            return 0;
        }
        if (args.size() == 1 && args[0] == "--version") {
            console.print(kyr::versionLine("kyrpak"));
            return 0;
        }
        if (args.size() > 1) {
            console.error("kyrpak: one input file, not " + std::to_string(args.size()) + " arguments\n" + SHORT_USAGE);
            return EXIT_INPUT_REFUSED;
        }
        std::error_code ec;
        if (args.empty() && !fs::exists(fs::symlink_status(DEFAULT_INPUT_NAME, ec))) {
            console.error(std::string("kyrpak: no input file given, and no ") + DEFAULT_INPUT_NAME + " here\n" +
                          SHORT_USAGE);
            return EXIT_INPUT_REFUSED;
        }
        return compile(args.empty() ? DEFAULT_INPUT_NAME : args.front(), console, options);
    } catch (const IoError& error) {
        console.error(describeIoFailure(error.failure()));
    } catch (const InputFailure& failure) {
        console.error("kyrpak: input/output error: cannot read '" + failure.path +
                      "': " + inputErrorMessage(failure.error) + "\n");
    } catch (const std::bad_alloc&) {
        console.error("kyrpak: not enough memory\n");
    }
    return EXIT_IO_ERROR;
}

}  // namespace kyrpak
