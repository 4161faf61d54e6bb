/*
 * Reads bytes one at a time from either a memory span or an open file, refilling a BLOCK_SIZE
 * buffer each time it empties. It writes bytes to a file through a like buffer that goes out when
 * full or on flush. File failures surface as IoError. Past the end, the reader returns zero and
 * counts how often it was asked.
 */
#include "kyrpak/block_io.hpp"

#include <algorithm>

#include "kyr/file_io.hpp"

namespace kyrpak {

IoError::IoError(kyr::FileFailure failure) : std::runtime_error(kyr::describe(failure)), failure_(std::move(failure)) {}

BlockReader::BlockReader(std::span<const std::uint8_t> source, Console& console)
    : memory_(source), console_(console) {}

BlockReader::BlockReader(kyr::InputFile& file, Console& console) : file_(&file), console_(console) {}

bool BlockReader::atEnd() {
    if (file_ == nullptr) return memoryPos_ >= memory_.size();
    const bool end = file_->atEnd();
    if (!file_->ok()) throw IoError(file_->failure());
    return end;
}

std::size_t BlockReader::fetch(std::uint8_t* dst) {
    if (file_ == nullptr) {
        // memoryPos_ never passes the span's size, because readByte asks atEnd first; with 10
        // bytes left the copy takes 10.
        const std::size_t count = std::min<std::size_t>(BLOCK_SIZE, memory_.size() - memoryPos_);
        std::copy_n(memory_.begin() + static_cast<std::ptrdiff_t>(memoryPos_), count, dst);
        memoryPos_ += count;
        return count;
    }
    const std::size_t count = file_->read(std::span(dst, BLOCK_SIZE));
    if (!file_->ok()) throw IoError(file_->failure());
    return count;
}

std::uint8_t BlockReader::readByte() {
    if (readPos_ >= readFill_) {
        if (atEnd()) {
            ++eofState_;
            // The message stays quiet only for the read that brings the count to zero.
            if (eofState_ != 0) console_.print("read after eof!\n");
            readPos_ = 0;
            readFill_ = 0;
            // Emptying the buffer makes the next call test the end again rather than replay old
            // bytes.
            block_[0] = 0;
            return 0;
        }
        readFill_ = static_cast<int>(fetch(block_));
        bytesIn_ += readFill_;
        readPos_ = 0;
    }
    return block_[readPos_++];
}

BlockWriter::BlockWriter(kyr::OutputFile& file) : file_(file) {}

void BlockWriter::writeBlock(int count) {
    if (count == 0) return;
    if (!file_.write(std::span(block_, static_cast<std::size_t>(count)))) throw IoError(file_.failure());
    bytesOut_ += count;
}

void BlockWriter::writeByte(std::uint8_t b) {
    // A full block is written only when a further byte arrives, so the last block always waits for
    // flushWriter.
    if (writePos_ >= BLOCK_SIZE) {
        writeBlock(BLOCK_SIZE);
        writePos_ = 0;
    }
    block_[writePos_++] = b;
}

void BlockWriter::writeBytes(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) writeByte(b);
}

void BlockWriter::flushWriter() {
    writeBlock(writePos_);
    writePos_ = 0;
}

}  // namespace kyrpak
