// Block byte I/O: one reader and one writer with 2000-byte blocks.
//
// The reader delivers the next byte, or 0 once its input is exhausted.
// `eofState` is -1 until a read finds the end, 0 after that first read, and
// grows by 1 with every further read, each of which prints "read after eof!".
// The same reader runs over a file (the driver's traffic) or over bytes in
// memory (the passes), with identical byte counts and reports.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "kyrpak/console.hpp"

namespace kyrpak {

inline constexpr int BLOCK_SIZE = 2000;

// A failed file operation: the message names the file and the system error.
class IoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Builds "<what> '<path>': <strerror(errnum)>".
IoError makeIoError(const std::string& what, const std::string& path, int errnum);

class BlockReader {
public:
    // Reads from bytes in memory; `console` receives "read after eof!".
    BlockReader(std::span<const std::uint8_t> source, Console& console);
    // Reads from an open file; `path` names it in error reports.
    BlockReader(std::FILE* file, std::string path, Console& console);

    std::uint8_t readByte();
    int eofState() const { return eofState_; }
    std::int32_t bytesIn() const { return bytesIn_; }

private:
    bool atEnd();
    std::size_t fetch(std::uint8_t* dst);

    std::span<const std::uint8_t> memory_;
    std::size_t memoryPos_ = 0;
    std::FILE* file_ = nullptr;
    std::string path_;
    Console& console_;
    std::uint8_t block_[BLOCK_SIZE] = {};
    int readPos_ = BLOCK_SIZE;
    int readFill_ = 1;
    int eofState_ = -1;
    std::int32_t bytesIn_ = 0;
};

class BlockWriter {
public:
    // Appends to an open file; every block write is checked.
    BlockWriter(std::FILE* file, std::string path);

    void writeByte(std::uint8_t b);
    void writeBytes(std::span<const std::uint8_t> bytes);
    // Writes what the block holds; call once after the last writeByte.
    void flushWriter();
    std::int32_t bytesOut() const { return bytesOut_; }

private:
    void writeBlock(int count);

    std::FILE* file_;
    std::string path_;
    std::uint8_t block_[BLOCK_SIZE] = {};
    int writePos_ = 0;
    std::int32_t bytesOut_ = 0;
};

}  // namespace kyrpak
