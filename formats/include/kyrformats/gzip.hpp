// gzip-compressed input (".vgz"): inflated in memory through zlib.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kyrformats {

// Larger inflated data is refused: no music log comes near it, and a hostile
// file must not exhaust memory.
inline constexpr std::size_t MAX_INFLATED_SIZE = std::size_t{256} << 20;

// The two magic bytes of a gzip member.
bool isGzip(std::span<const std::uint8_t> data);

enum class InflateError {
    none,
    cannotStart,    // zlib refused to set up (out of memory)
    cannotRestart,  // zlib refused to start the next member
    tooLarge,       // more than the limit inflated
    cutOff,         // the data ends inside a member
    damaged,        // zlib found the data damaged
};

struct InflateErrorDetail {
    std::size_t limit = 0;    // tooLarge: the limit passed, in bytes
    std::string zlibMessage;  // damaged: zlib's own words, when it has some
};

// "the compressed data is cut off", "the inflated data exceeds 256 MiB", ...
std::string inflateErrorMessage(InflateError error, const InflateErrorDetail& detail = {});

struct InflateResult {
    std::vector<std::uint8_t> bytes;
    InflateError error = InflateError::none;
    InflateErrorDetail errorDetail;
    bool ok() const { return error == InflateError::none; }
    std::string errorMessage() const { return inflateErrorMessage(error, errorDetail); }
};

// One gzip member of `data`, best compression, modification time 0.
std::vector<std::uint8_t> deflateGzip(std::span<const std::uint8_t> data);

// Inflates one or more concatenated gzip members.
InflateResult inflateGzip(std::span<const std::uint8_t> data, std::size_t maxSize = MAX_INFLATED_SIZE);

}  // namespace kyrformats
