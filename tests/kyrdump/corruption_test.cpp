// Corrupted modules: every single-byte change and every truncation is either
// reported by verify or replays to the same music, and nothing crashes
// (the sanitizer build runs the same test).
#include <gtest/gtest.h>

#include <random>

#include "kyr/module_format.hpp"
#include "kyrdump_fixtures.hpp"
#include "kyrplayer/verify.hpp"

using kyrtest::Bytes;

namespace {

struct Outcome {
    int reported = 0;
    int silent = 0;  // verify passed: then the music must be the original's
};

using Music = std::array<kyrdumptest::ChannelMusic, kyr::CHANNEL_COUNT>;

Music musicOf(const Bytes& module) {
    Music music;
    for (int c = 0; c < kyr::CHANNEL_COUNT; ++c) music[static_cast<std::size_t>(c)] = kyrdumptest::channelMusic(module, c);
    return music;
}

void checkCorruption(const Music& original, const Bytes& corrupt, const Bytes& stream, Outcome& outcome,
                     const std::string& what) {
    const auto report = kyrplayer::verifyModule(corrupt, stream);
    if (!report.ok()) {
        ++outcome.reported;
        return;
    }
    ++outcome.silent;
    for (int c = 0; c < kyr::CHANNEL_COUNT; ++c) {
        ASSERT_TRUE(kyrdumptest::channelMusic(corrupt, c) == original[static_cast<std::size_t>(c)])
            << what << ": verify passed but channel " << c << " replays differently";
    }
}

Bytes generatedModuleStream() {
    kyrdumptest::StreamShape shape;
    shape.frames = 250;
    shape.header = true;
    shape.loopPoints = 1;
    return kyrdumptest::generateStream(1, shape);
}

TEST(CorruptedModuleSlow, EveryByteFlipIsReportedOrHarmless) {
    const Bytes stream = generatedModuleStream();
    const Bytes module = kyrdumptest::compileModule(stream);
    ASSERT_TRUE(kyrplayer::verifyModule(module, stream).ok());
    const auto counts = kyrdumptest::countOps(module);
    ASSERT_TRUE(counts.repeats > 0 && counts.shortRefs > 0 && counts.longRefs > 0)
        << "the fixture should hold every kind of back-pointer";

    const Music original = musicOf(module);
    Outcome outcome;
    for (std::size_t pos = 0; pos < module.size(); ++pos) {
        for (const std::uint8_t mask : {0x01, 0x10, 0x80, 0xFF}) {
            Bytes corrupt = module;
            corrupt[pos] ^= mask;
            checkCorruption(original, corrupt, stream, outcome,
                            "byte " + std::to_string(pos) + " ^ " + std::to_string(mask));
            if (HasFatalFailure()) return;
        }
    }
    // Most changes alter the music or the layout; the harmless ones are for
    // example the reserved words, or a register pair rewritten with the value
    // the register already holds.
    EXPECT_GT(outcome.reported, outcome.silent * 4);
}

TEST(CorruptedModule, EveryTruncationIsReported) {
    const Bytes stream = generatedModuleStream();
    const Bytes module = kyrdumptest::compileModule(stream);
    for (std::size_t size = 0; size < module.size(); ++size) {
        const Bytes cut(module.begin(), module.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(kyrplayer::verifyModule(cut, stream).ok()) << size;
    }
}

TEST(CorruptedModule, RandomModulesNeverCrash) {
    // Random bytes behind a valid signature and an offset table that points
    // into the file: what remains for the replay is hostile channel code.
    const Bytes stream = generatedModuleStream();
    std::mt19937 random(99);
    for (int i = 0; i < 3000; ++i) {
        Bytes module(40 + random() % 200);
        for (auto& b : module) b = static_cast<std::uint8_t>(random());
        std::copy(kyr::MODULE_SIGNATURE.begin(), kyr::MODULE_SIGNATURE.end(), module.begin());
        for (int c = 0; c < kyr::CHANNEL_COUNT; ++c) {
            const auto offset = static_cast<std::uint16_t>(37 + random() % (module.size() - 37));
            module[10 + 2 * static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(offset);
            module[11 + 2 * static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(offset >> 8);
        }
        module[34] = module[35] = module[36] = 0;
        const auto report = kyrplayer::verifyModule(module, stream);
        EXPECT_FALSE(report.ok());
    }
}

}  // namespace
