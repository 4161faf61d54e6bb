// GYM bytes through the converter's three passes, as kyrconv runs them.
//
// Checks on the written stream (the final stream with its 0xFB):
//  - it keeps the stream rules the converter promises, checked as the
//    converter tests check them (tests/kyrconv/stream_check.hpp);
//  - read by the stream rules (0xFF ends a frame, the end of the file the
//    last one) it has two frames more than the decoded stream, both empty and
//    leading, and frame k + 2 carries the key events of decoded frame k, chip
//    by chip, in order;
//  - after every frame the chips hold the same values as after the decoded
//    frame, for every register but the frequency high bytes, which the last
//    pass sends only together with their low bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "../tests/kyrconv/stream_check.hpp"
#include "fuzz_check.hpp"
#include "kyr/bytes.hpp"
#include "kyr/stream_format.hpp"
#include "kyrconv/gym_decode.hpp"
#include "kyrconv/stream_rewrite.hpp"

namespace {

using kyr::Bytes;

struct Frame {
    std::vector<std::array<std::uint8_t, 3>> writes;  // chip, register, value in stream order
};

// Splits a stream into frames by the reading rules: 0xFF ends a frame, chip
// selects switch chip, every other code byte but 0xFB takes a value.  The
// decoded stream is well formed, so no code may be cut off.
std::vector<Frame> splitFrames(std::span<const std::uint8_t> s, const char* which) {
    std::vector<Frame> frames(1);
    int chip = 0;
    for (std::size_t p = 0; p < s.size();) {
        const std::uint8_t code = s[p];
        if (code == kyr::FRAME_END) {
            frames.emplace_back();
            chip = 0;
            ++p;
        } else if (code == kyr::CHIP0_SELECT || code == kyr::CHIP1_SELECT) {
            chip = code == kyr::CHIP1_SELECT ? 1 : 0;
            ++p;
        } else if (code == kyr::STREAM_END) {
            KYR_FUZZ_CHECK(p + 1 == s.size(), std::string(which) + ": 0xFB before the end");
            ++p;
        } else {
            KYR_FUZZ_CHECK(kyr::isRegisterNumber(code),
                           std::string(which) + ": code " + std::to_string(code) + " at " + std::to_string(p));
            KYR_FUZZ_CHECK(p + 1 < s.size(), std::string(which) + ": register without value");
            frames.back().writes.push_back({static_cast<std::uint8_t>(chip), code, s[p + 1]});
            p += 2;
        }
    }
    return frames;
}

void compareFrames(const std::vector<Frame>& decoded, const std::vector<Frame>& written) {
    KYR_FUZZ_CHECK(written.size() == decoded.size() + 2,
                   "frames: decoded " + std::to_string(decoded.size()) + ", written " + std::to_string(written.size()));
    KYR_FUZZ_CHECK(written[0].writes.empty() && written[1].writes.empty(), "the leading frames are not empty");
    kyr::RegisterImage before = kyr::blankRegisterImage();
    kyr::RegisterImage after = before;
    for (std::size_t k = 0; k < decoded.size(); ++k) {
        std::array<std::vector<std::uint8_t>, 2> keysBefore, keysAfter;
        for (const auto& w : decoded[k].writes) {
            if (w[1] == kyr::KEY_REGISTER) keysBefore[w[0]].push_back(w[2]);
            else before[w[0]][w[1]] = w[2];
        }
        for (const auto& w : written[k + 2].writes) {
            if (w[1] == kyr::KEY_REGISTER) keysAfter[w[0]].push_back(w[2]);
            else after[w[0]][w[1]] = w[2];
        }
        KYR_FUZZ_CHECK(keysBefore == keysAfter, "key events differ in frame " + std::to_string(k));
        // The images agreed before this frame, so only registers written in
        // it by either stream can differ now.
        for (const auto* frame : {&decoded[k], &written[k + 2]}) {
            for (const auto& w : frame->writes) {
                if (w[1] == kyr::KEY_REGISTER || kyr::isFrequencyHigh(w[1])) continue;
                KYR_FUZZ_CHECK(before[w[0]][w[1]] == after[w[0]][w[1]],
                               "chip " + std::to_string(w[0]) + " register " + std::to_string(w[1]) +
                                   " differs after frame " + std::to_string(k));
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> gym(data, size);
    const std::size_t start = kyr::gymCommandStart(gym);
    KYR_FUZZ_CHECK(start <= gym.size(), "start beyond the file");
    const kyrconv::DecodeResult decoded = kyrconv::decodeGym(gym, start);
    KYR_FUZZ_CHECK(decoded.stopPosition <= gym.size(), "stop position beyond the file");
    KYR_FUZZ_CHECK(!decoded.stream.empty() && decoded.stream.back() == kyr::STREAM_END, "pure stream without 0xFB");

    const Bytes sorted = kyrconv::sortChips(decoded.stream);
    Bytes written = kyrconv::keepLastWrites(sorted);
    written.push_back(kyr::STREAM_END);

    const kyrtest::StreamCheck check = kyrtest::checkStream(written);
    KYR_FUZZ_CHECK(check.error.empty(), "written stream: " + check.error);
    compareFrames(splitFrames(decoded.stream, "decoded"), splitFrames(written, "written"));
    return 0;
}
