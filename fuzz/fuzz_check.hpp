// What the fuzz targets share: a check that aborts with a message, so that a
// broken invariant is a crash both under libFuzzer and in the seed replay.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kyrfuzz {

[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace kyrfuzz

// The message is only built when the condition fails.
#define KYR_FUZZ_CHECK(condition, message)            \
    do {                                              \
        if (!(condition)) ::kyrfuzz::fail(message);   \
    } while (false)
