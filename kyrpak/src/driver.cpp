#include "kyrpak/driver.hpp"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "kyr/stream_format.hpp"
#include "kyrpak/block_io.hpp"
#include "kyrpak/module.hpp"
#include "kyrpak/passes.hpp"
#include "kyrpak/statistics.hpp"

namespace kyrpak {
namespace {

constexpr const char* BANNER = "============================= KYR compiler v1.1 ===============================\n";
constexpr const char* INTERMEDIATE_FILE = "temp";

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr openForReading(const std::string& path) {
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) throw makeIoError("cannot open", path, errno);
    struct stat info {};
    if (::fstat(::fileno(file.get()), &info) == 0 && S_ISDIR(info.st_mode)) {
        throw makeIoError("cannot read", path, EISDIR);
    }
    return file;
}

FilePtr createForWriting(const std::string& path) {
    FilePtr file(std::fopen(path.c_str(), "wb"));
    if (!file) throw makeIoError("cannot create", path, errno);
    return file;
}

// Closing a written file is where a full device often shows: check it.
void closeWritten(FilePtr file, const std::string& path) {
    std::FILE* raw = file.release();
    const bool flushed = std::fflush(raw) == 0;
    const int flushErrno = errno;
    const bool closed = std::fclose(raw) == 0;
    if (!flushed) throw makeIoError("cannot write", path, flushErrno);
    if (!closed) throw makeIoError("cannot close", path, errno);
}

void removeFile(const std::string& path) {
    if (std::remove(path.c_str()) != 0) throw makeIoError("cannot delete", path, errno);
}

// Reads the rest of an open file through the block reader; more than
// MAX_INPUT_SIZE bytes means the file grew while the run read it.
Bytes readRest(std::FILE* file, const std::string& path, Console& console) {
    BlockReader reader(file, path, console);
    Bytes bytes;
    for (;;) {
        const std::uint8_t b = reader.readByte();
        if (reader.eofState() == 0) break;
        bytes.push_back(b);
        if (static_cast<long long>(bytes.size()) > MAX_INPUT_SIZE) {
            throw IoError("cannot read '" + path + "': the file grew beyond " + std::to_string(MAX_INPUT_SIZE) +
                          " bytes during the run");
        }
    }
    return bytes;
}

Bytes readThroughBlocks(const std::string& path, Console& console) {
    const FilePtr file = openForReading(path);
    return readRest(file.get(), path, console);
}

// Writes a whole file, created beforehand, through the block writer; returns
// the bytes written.
std::int32_t writeThroughBlocks(FilePtr file, const std::string& path, std::span<const std::uint8_t> bytes) {
    BlockWriter writer(file.get(), path);
    writer.writeBytes(bytes);
    writer.flushWriter();
    closeWritten(std::move(file), path);
    return writer.bytesOut();
}

// Passes 3 and 4 load their channel file in one read.
Bytes readWhole(const std::string& path) {
    const FilePtr file = openForReading(path);
    Bytes bytes;
    std::array<std::uint8_t, 1 << 16> chunk{};
    for (;;) {
        const std::size_t count = std::fread(chunk.data(), 1, chunk.size(), file.get());
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(count));
        if (count < chunk.size()) {
            if (std::ferror(file.get())) throw makeIoError("cannot read", path, errno);
            break;
        }
    }
    return bytes;
}

std::int32_t writeWhole(const std::string& path, std::span<const std::uint8_t> bytes) {
    FilePtr file = createForWriting(path);
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        throw makeIoError("cannot write", path, errno);
    }
    closeWritten(std::move(file), path);
    return static_cast<std::int32_t>(bytes.size());
}

struct HeaderFacts {
    bool hasHeader = false;
    std::int32_t headerBytes = 0;
    Bytes strings;  // the three strings with their terminators
};

// Reads the magic and, when present, the three header strings straight from
// the file, leaving it at the first item.
HeaderFacts checkHeader(std::FILE* file, const std::string& path) {
    std::array<std::uint8_t, kyr::STREAM_MAGIC.size()> magic{};
    if (std::fread(magic.data(), 1, magic.size(), file) != magic.size()) {
        if (std::ferror(file)) throw makeIoError("cannot read", path, errno);
        throw IoError("cannot read '" + path + "': shorter than the 4 bytes of the header check");
    }
    HeaderFacts facts;
    facts.hasHeader = magic == kyr::STREAM_MAGIC;
    if (!facts.hasHeader) {
        std::rewind(file);
        return facts;
    }
    for (int i = 0; i < kyr::HEADER_STRING_COUNT; ++i) {
        // Each string up to and including its terminator.
        for (;;) {
            const int c = std::fgetc(file);
            if (c == EOF) {
                if (std::ferror(file)) throw makeIoError("cannot read", path, errno);
                throw IoError("cannot read '" + path + "': a header string has no terminator before the end of the file");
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

struct Run {
    std::string inputName;
    Console& console;
    Statistics stats;
    HeaderFacts header;
    std::array<std::int32_t, CHANNEL_COUNT> channelSize{};
    std::optional<InputPrint> inputPrint;  // from the first reading

    void compileChannel(int channelIndex, const std::string& channelFile);
    int writeModule();
};

void Run::compileChannel(int channelIndex, const std::string& channelFile) {
    Bytes items;
    {
        const FilePtr input = openForReading(inputName);
        header = checkHeader(input.get(), inputName);
        items = readRest(input.get(), inputName, console);
    }
    // Six readings must see one file: a file changed, shortened or replaced
    // between them would give channels of different songs.
    const InputPrint print = printOf(header, items);
    if (!inputPrint) inputPrint = print;
    if (print != *inputPrint) throw IoError("cannot read '" + inputName + "': the file changed during the run");
    const auto bytesIn = static_cast<std::int32_t>(items.size());

    // Passes 1 and 2 create their output file before they run: one that
    // cannot be created stops the run before the pass reports anything, and
    // leaves the files written so far.
    FilePtr intermediate = createForWriting(INTERMEDIATE_FILE);
    const Bytes events = compileChannelEvents(items, channelIndex, stats, console);
    const std::int32_t eventsSize = writeThroughBlocks(std::move(intermediate), INTERMEDIATE_FILE, events);
    console.print("file=" + channelFile + ", IN size=" + std::to_string(bytesIn) +
                  ", OUT size=" + std::to_string(eventsSize));

    const Bytes readBack = readThroughBlocks(INTERMEDIATE_FILE, console);
    FilePtr channel = createForWriting(channelFile);
    const Bytes slid = slidePass(readBack, stats, console);
    removeFile(INTERMEDIATE_FILE);
    console.print(", " + std::to_string(writeThroughBlocks(std::move(channel), channelFile, slid)));

    const Bytes repeated = repeatBlockPass(readWhole(channelFile), stats, console);
    console.print(", " + std::to_string(writeWhole(channelFile, repeated)));

    const Bytes referenced = backReferencePass(readWhole(channelFile), stats, console);
    const std::int32_t finalSize = writeWhole(channelFile, referenced);
    console.print(", " + std::to_string(finalSize) + "\n");
    channelSize[static_cast<std::size_t>(channelIndex)] = finalSize;
}

std::string channelFileName(int channelIndex) { return "tempkyr" + std::to_string(channelIndex); }

int Run::writeModule() {
    const std::string name = moduleName(inputName);
    // Without a stream header the module holds three empty strings.
    const std::int64_t headerStringBytes = header.hasHeader ? header.headerBytes : kyr::HEADER_STRING_COUNT;
    const auto offsets = channelOffsets(headerStringBytes, channelSize);
    if (!offsets) {
        // A 16-bit offset cannot address the channel; no module is better than a broken one.
        for (int channel = 0; channel < CHANNEL_COUNT; ++channel) std::remove(channelFileName(channel).c_str());
        console.error("kyrpak: module too large: a channel would start beyond offset 65535, no module written\n");
        return EXIT_MODULE_TOO_LARGE;
    }

    Bytes headerStrings;
    if (header.hasHeader) {
        const FilePtr input = openForReading(inputName);
        headerStrings.resize(kyr::STREAM_MAGIC.size() + static_cast<std::size_t>(header.headerBytes));
        if (std::fread(headerStrings.data(), 1, headerStrings.size(), input.get()) != headerStrings.size()) {
            if (std::ferror(input.get())) throw makeIoError("cannot read", inputName, errno);
            throw IoError("cannot read '" + inputName + "': the header changed during the run");
        }
        headerStrings.erase(headerStrings.begin(),
                            headerStrings.begin() + static_cast<std::ptrdiff_t>(kyr::STREAM_MAGIC.size()));
        if (headerStrings != header.strings) {
            throw IoError("cannot read '" + inputName + "': the header changed during the run");
        }
    }

    FilePtr module = createForWriting(name);
    try {
        BlockWriter writer(module.get(), name);
        writer.writeBytes(moduleHeader(*offsets, headerStrings));
        for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
            const std::string channelFile = channelFileName(channel);
            Bytes code = readThroughBlocks(channelFile, console);
            if (code.size() != static_cast<std::size_t>(channelSize[static_cast<std::size_t>(channel)])) {
                throw IoError("cannot read '" + channelFile + "': its size changed during the run");
            }
            writer.writeBytes(code);
            removeFile(channelFile);
        }
        writer.flushWriter();
        closeWritten(std::move(module), name);
        console.print("total bytes=" + std::to_string(writer.bytesOut()) + "\n");
    } catch (const IoError&) {
        module.reset();
        std::remove(name.c_str());  // never leave a module that looks complete
        throw;
    }
    return 0;
}

// A name this run writes that is the input itself (the same path, a link
// to it, or "temp" given as the input): writing it would lose the input.
std::optional<std::string> writtenNameOfInput(const std::string& inputName) {
    std::vector<std::string> written{INTERMEDIATE_FILE, moduleName(inputName)};
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) written.push_back(channelFileName(channel));
    for (const auto& name : written) {
        std::error_code ec;
        if (std::filesystem::equivalent(inputName, name, ec)) return name;
    }
    return std::nullopt;
}

std::int64_t inputSize(const std::string& path) {
    const FilePtr file = openForReading(path);
    struct stat info {};
    if (::fstat(::fileno(file.get()), &info) != 0) throw makeIoError("cannot read", path, errno);
    return static_cast<std::int64_t>(info.st_size);
}

}  // namespace

int runCompiler(const std::vector<std::string>& args, Console& console) {
    const std::string inputName = args.empty() ? DEFAULT_INPUT_NAME : args.front();
    try {
        const std::int64_t size = inputSize(inputName);
        if (size == 0) return EXIT_EMPTY_INPUT;
        if (size > MAX_INPUT_SIZE) {
            console.error("kyrpak: input too large: '" + inputName + "' has " + std::to_string(size) +
                          " bytes, the limit is " + std::to_string(MAX_INPUT_SIZE) + "\n");
            return EXIT_INPUT_REFUSED;
        }
        if (const auto clash = writtenNameOfInput(inputName)) {
            console.error("kyrpak: input refused: '" + inputName + "' is the file '" + *clash +
                          "' that the run writes; move it or run elsewhere\n");
            return EXIT_INPUT_REFUSED;
        }
        console.print(BANNER);
        console.print("input file=" + inputName + "\n");
        Run run{inputName, console, {}, {}, {}, {}};
        for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
            run.compileChannel(channel, channelFileName(channel));
        }
        console.print(formatStatistics(run.stats));
        return run.writeModule();
    } catch (const IoError& error) {
        console.error(std::string("kyrpak: input/output error: ") + error.what() + "\n");
        return EXIT_IO_ERROR;
    }
}

}  // namespace kyrpak
