#include "kyrpak/block_io.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kyrpak {

IoError makeIoError(const std::string& what, const std::string& path, int errnum) {
    return IoError(what + " '" + path + "': " + std::strerror(errnum) + " (error " + std::to_string(errnum) + ")");
}

BlockReader::BlockReader(std::span<const std::uint8_t> source, Console& console)
    : memory_(source), console_(console) {}

BlockReader::BlockReader(std::FILE* file, std::string path, Console& console)
    : file_(file), path_(std::move(path)), console_(console) {}

bool BlockReader::atEnd() {
    if (file_ == nullptr) return memoryPos_ >= memory_.size();
    const int c = std::fgetc(file_);
    if (c == EOF) {
        if (std::ferror(file_)) throw makeIoError("cannot read", path_, errno);
        return true;
    }
    std::ungetc(c, file_);
    return false;
}

std::size_t BlockReader::fetch(std::uint8_t* dst) {
    if (file_ == nullptr) {
        const std::size_t count = std::min<std::size_t>(BLOCK_SIZE, memory_.size() - memoryPos_);
        std::copy_n(memory_.begin() + static_cast<std::ptrdiff_t>(memoryPos_), count, dst);
        memoryPos_ += count;
        return count;
    }
    const std::size_t count = std::fread(dst, 1, BLOCK_SIZE, file_);
    if (count < static_cast<std::size_t>(BLOCK_SIZE) && std::ferror(file_)) {
        throw makeIoError("cannot read", path_, errno);
    }
    return count;
}

std::uint8_t BlockReader::readByte() {
    if (readPos_ >= readFill_) {
        if (atEnd()) {
            ++eofState_;
            if (eofState_ != 0) console_.print("read after eof!\n");
            readPos_ = 0;
            readFill_ = 0;
            block_[0] = 0;
            return 0;
        }
        readFill_ = static_cast<int>(fetch(block_));
        bytesIn_ += readFill_;
        readPos_ = 0;
    }
    return block_[readPos_++];
}

BlockWriter::BlockWriter(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}

void BlockWriter::writeBlock(int count) {
    if (count == 0) return;
    if (std::fwrite(block_, 1, static_cast<std::size_t>(count), file_) != static_cast<std::size_t>(count)) {
        throw makeIoError("cannot write", path_, errno);
    }
    bytesOut_ += count;
}

void BlockWriter::writeByte(std::uint8_t b) {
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
