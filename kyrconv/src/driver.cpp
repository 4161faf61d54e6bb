#include "kyrconv/driver.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "kyr/bytes.hpp"
#include "kyr/stream_format.hpp"
#include "kyrconv/gym_decode.hpp"
#include "kyrconv/stream_rewrite.hpp"

namespace kyrconv {

namespace {

namespace fs = std::filesystem;

using kyr::Bytes;

static_assert(MAX_GYM_SIZE <= std::numeric_limits<std::int32_t>::max(), "sizes are printed as 32-bit counts");
constexpr std::size_t READ_CHUNK = 1 << 16;

// Console lines are printf-style; sizes go through long long so that a
// stream grown past 2^31 bytes is not shown wrapped.
void printLine(std::ostream& console, const char* format, long long value) {
    char line[96];
    std::snprintf(line, sizeof line, format, value);
    console << line;
}

void printFileError(std::ostream& console, const char* action, const fs::path& path, int error) {
    console << "Error: cannot " << action << " '" << path.string() << "': " << std::strerror(error) << ".\n";
}

void freeBuffer(Bytes& buffer) { Bytes().swap(buffer); }

struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file) std::fclose(file);
    }
};

// Loads the whole input.  Prints the error line and returns nothing when the
// input cannot be opened, is a directory, fails to read or is too large.
std::optional<Bytes> loadInput(const std::string& name, std::ostream& console) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name.c_str(), "rb"));
    if (!file) {
        console << "Error: no such file.\n";
        return std::nullopt;
    }
    std::error_code ec;
    if (fs::is_directory(name, ec)) {
        printFileError(console, "read", name, EISDIR);
        return std::nullopt;
    }
    Bytes data;
    // The size, when the file can seek, allows refusing a huge input before
    // reading it; reading then goes on to the end whatever the size said.
    if (std::fseek(file.get(), 0, SEEK_END) == 0) {
        const long size = std::ftell(file.get());
        if (size > MAX_GYM_SIZE) {
            printLine(console, "Error: file too large: more than %lld bytes.\n", MAX_GYM_SIZE);
            return std::nullopt;
        }
        if (size > 0) data.reserve(static_cast<std::size_t>(size) + READ_CHUNK);
    }
    std::clearerr(file.get());
    std::fseek(file.get(), 0, SEEK_SET);
    for (;;) {
        const std::size_t have = data.size();
        data.resize(have + READ_CHUNK);
        errno = 0;
        const std::size_t got = std::fread(data.data() + have, 1, READ_CHUNK, file.get());
        const int error = errno;
        data.resize(have + got);
        if (std::ferror(file.get())) {
            printFileError(console, "read", name, error != 0 ? error : EIO);
            return std::nullopt;
        }
        if (static_cast<long long>(data.size()) > MAX_GYM_SIZE) {
            printLine(console, "Error: file too large: more than %lld bytes.\n", MAX_GYM_SIZE);
            return std::nullopt;
        }
        if (got < READ_CHUNK) break;
    }
    return data;
}

// Writes the stream whole or not at all: on any failure the partial file is
// removed and the error returned.
int writeOutput(const fs::path& path, const Bytes& stream) {
    errno = 0;
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    if (!file) return errno != 0 ? errno : EIO;
    int error = 0;
    errno = 0;
    if (std::fwrite(stream.data(), 1, stream.size(), file) != stream.size()) error = errno != 0 ? errno : EIO;
    errno = 0;
    if (std::fflush(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    errno = 0;
    if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    if (error != 0) {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
    return error;
}

int convert(const std::string& inputName, std::ostream& console, const fs::path& outputPath,
            std::ostream& warnings) {
    // Writing the output would replace the input: refuse rather than lose it.
    std::error_code ec;
    if (fs::equivalent(inputName, outputPath, ec)) {
        console << "Error: the input is the output file '" << outputPath.string() << "'.\n";
        return EXIT_INPUT_ERROR;
    }
    std::optional<Bytes> gym = loadInput(inputName, console);
    if (!gym) return EXIT_INPUT_ERROR;
    printLine(console, "GYM size: %lld\n", static_cast<long long>(gym->size()));

    DecodeResult decoded = decodeGym(*gym, findCommandStart(*gym));
    freeBuffer(*gym);
    if (decoded.stop == DecodeStop::UnknownCode) {
        printLine(console, "Error: unknown code %lld in stream.\n", decoded.unknownCode);
    } else if (decoded.stop == DecodeStop::CutShort) {
        warnings << "Warning: command cut short at end of file.\n";
    }
    printLine(console, "Pure KYR size: %lld\n", static_cast<long long>(decoded.stream.size()));

    Bytes sorted = sortChips(decoded.stream);
    printLine(console, "Sorted chips KYR size: %lld\n", static_cast<long long>(sorted.size()));
    freeBuffer(decoded.stream);

    Bytes last = keepLastWrites(sorted);
    printLine(console, "Last writes KYR size: %lld\n", static_cast<long long>(last.size()));
    freeBuffer(sorted);
    last.push_back(kyr::STREAM_END);

    if (const int error = writeOutput(outputPath, last); error != 0) {
        printFileError(console, "write", outputPath, error);
        return EXIT_OUTPUT_ERROR;
    }
    return EXIT_CONVERTED;
}

}  // namespace

int runConverter(const std::vector<std::string>& args, std::ostream& console, const fs::path& outputPath,
                 std::ostream& warnings) {
    console << "kyrconv v0.1\n\n";
    if (args.empty()) return EXIT_NO_ARGUMENT;
    try {
        return convert(args[0], console, outputPath, warnings);
    } catch (const std::bad_alloc&) {
        console << "Error: not enough memory.\n";
        return EXIT_INPUT_ERROR;
    }
}

int runConverter(const std::vector<std::string>& args, std::ostream& console, const fs::path& outputPath) {
    return runConverter(args, console, outputPath, std::cerr);
}

}  // namespace kyrconv
