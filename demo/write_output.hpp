// The demo writers' output: the whole file, or a message and no file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace demo {

// Writes `bytes` to `path`; on failure prints the system error, removes
// what was written and returns 1.
inline int writeOutput(const char* path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path, "wb");
    if (!file) {
        std::perror(path);
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::perror(path);
        std::remove(path);
        return 1;
    }
    return 0;
}

}  // namespace demo
