// Block byte I/O: one reader and one writer with 2000-byte blocks.
//
// The reader delivers the next byte, or 0 once its input is exhausted.
// `eofState` is -1 until a read finds the end, 0 after that first read, and
// grows by 1 with every further read, each of which prints "read after eof!".
// The same reader runs over a file (the driver's traffic) or over bytes in
// memory (the passes), with identical byte counts and reports.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "kyr/file_error.hpp"
#include "kyrpak/console.hpp"

namespace kyr {
class InputFile;
class OutputFile;
}  // namespace kyr

namespace kyrpak {

inline constexpr int BLOCK_SIZE = 2000;

// A failed file operation, thrown by the block reader and writer and caught
// once by the driver, which reports the failure it carries.
class IoError : public std::runtime_error {
public:
    explicit IoError(kyr::FileFailure failure);
    const kyr::FileFailure& failure() const { return failure_; }

private:
    kyr::FileFailure failure_;
};

class BlockReader {
public:
    // Reads from bytes in memory; `console` receives "read after eof!".
    BlockReader(std::span<const std::uint8_t> source, Console& console);
    // Reads from an open file.
    BlockReader(kyr::InputFile& file, Console& console);

    std::uint8_t readByte();
    int eofState() const { return eofState_; }
    std::int32_t bytesIn() const { return bytesIn_; }

private:
    bool atEnd();
    std::size_t fetch(std::uint8_t* dst);

    std::span<const std::uint8_t> memory_;
    std::size_t memoryPos_ = 0;
    kyr::InputFile* file_ = nullptr;
    Console& console_;
    std::uint8_t block_[BLOCK_SIZE] = {};
    int readPos_ = BLOCK_SIZE;
    int readFill_ = 1;
    int eofState_ = -1;
    std::int32_t bytesIn_ = 0;
};

class BlockWriter {
public:
    // Appends to an output; every block write is checked.
    explicit BlockWriter(kyr::OutputFile& file);

    void writeByte(std::uint8_t b);
    void writeBytes(std::span<const std::uint8_t> bytes);
    // Writes what the block holds; call once after the last writeByte.
    void flushWriter();
    std::int32_t bytesOut() const { return bytesOut_; }

private:
    void writeBlock(int count);

    kyr::OutputFile& file_;
    std::uint8_t block_[BLOCK_SIZE] = {};
    int writePos_ = 0;
    std::int32_t bytesOut_ = 0;
};

}  // namespace kyrpak
