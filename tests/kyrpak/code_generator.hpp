// Seeded generator of channel code as the slide pass writes it, made to hold
// the repeats that the repeat-block and back-reference passes look for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kyrtest {

// Deterministic on every platform (no standard distributions).
class SplitMix {
public:
    explicit SplitMix(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
    bool percent(std::uint32_t p) { return below(100) < p; }

private:
    std::uint64_t state_;
};

// Channel code of about `targetBytes` bytes (more for the last scene): 00 7E,
// then ops, then the end mark 7F.  Only ops the slide pass writes: frame ops
// 0x00..0xBE other than 0x7E, 0x7F and 0xBF, slide bytes 0xC0..0xCF and
// 0xD1..0xDF, waits 0xE0..0xFE.  The ops come in scenes: fresh ops from a
// small pool, exact repeats of earlier runs (some longer than 255 bytes),
// repeats with one byte changed, runs of one one-byte op, periodic patterns,
// and runs repeated twice with different continuations, so that later repeats
// find equally long earlier runs.
std::vector<std::uint8_t> generateChannelCode(std::uint64_t seed, std::size_t targetBytes);

// A frame op of `length` bytes (odd, 1..63): register pairs only, operand
// bytes drawn from `seed`, so different seeds give different ops.
std::vector<std::uint8_t> frameOpOfLength(int length, std::uint64_t seed);

// Frame ops of 63 bytes and less, all different, `length` bytes in total.
std::vector<std::uint8_t> distinctFiller(std::size_t length, std::uint64_t seed);

}  // namespace kyrtest
