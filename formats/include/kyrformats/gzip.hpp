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

struct InflateResult {
    std::vector<std::uint8_t> bytes;
    std::string error;  // empty on success
    bool ok() const { return error.empty(); }
};

// One gzip member of `data`, best compression, modification time 0.
std::vector<std::uint8_t> deflateGzip(std::span<const std::uint8_t> data);

// Inflates one or more concatenated gzip members.
InflateResult inflateGzip(std::span<const std::uint8_t> data, std::size_t maxSize = MAX_INFLATED_SIZE);

}  // namespace kyrformats
