// The demo writers' output: the whole file, or a message and no file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "kyr/file_io.hpp"

namespace demo {

// Writes `bytes` to `path` through the file module (a part file renamed when
// complete); on failure prints what failed and returns 1.
inline int writeOutput(const char* path, const std::vector<std::uint8_t>& bytes) {
    const kyr::FileFailure failure = kyr::writeWholeFile(path, bytes);
    if (failure.ok()) return 0;
    std::fprintf(stderr, "%s\n", kyr::describe(failure).c_str());
    return 1;
}

}  // namespace demo
