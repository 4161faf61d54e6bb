// Helpers of the kyrpak tests: byte strings joined and repeated, one pass run
// with fresh counters and console, and kyrpak's banner and small stream for
// the runs of the program.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "kyrpak/console.hpp"
#include "kyrpak/passes.hpp"
#include "kyrpak/statistics.hpp"
#include "test_support.hpp"

namespace kyrpaktest {

using kyrtest::Bytes;

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes times(const Bytes& part, int count) {
    Bytes out;
    for (int i = 0; i < count; ++i) out = out + part;
    return out;
}

// One search of pass 2, 3 or 4.
using PassFunction = Bytes (*)(std::span<const std::uint8_t>, kyrpak::Statistics&, kyrpak::Console&);

struct PassResult {
    Bytes out;
    kyrpak::Statistics stats;
    kyrpak::StringConsole console;
};

// Tests of a pass, run once for each of its searches (the test parameter).
class PassTest : public testing::TestWithParam<PassFunction> {
protected:
    PassResult run(const Bytes& code) const {
        PassResult r;
        r.out = GetParam()(code, r.stats, r.console);
        return r;
    }
};

inline const std::string BANNER =
    "============================= KYR compiler v1.1 ===============================\n";

// Four frames: a frequency, an envelope register with a key-on, an empty
// frame, and the end-of-stream code.
inline const Bytes SMALL_STREAM = kyrtest::bytes({0xA4, 0x22, 0xA0, 0x69, 0xFF, 0x80, 0x1F, 0x28, 0xF0, 0xFF, 0xFF, 0xFB});

}  // namespace kyrpaktest
