// Modules whose channels are the --best codes: they replay to their stream
// (the check kyrdump verify makes), and every channel to the same frames as
// the default module's.
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>

#include "kyr/stream_format.hpp"
#include "kyrdump_fixtures.hpp"
#include "kyrpak/best_parse.hpp"
#include "kyrpak/console.hpp"
#include "kyrpak/module.hpp"
#include "kyrpak/passes.hpp"
#include "kyrplayer/verify.hpp"

namespace {

using kyrtest::Bytes;

// The module kyrpak --best writes for `stream`.
Bytes compileBestModule(const Bytes& stream) {
    const kyr::StreamHeader header = kyr::findStreamHeader(stream);
    const auto items = std::span<const std::uint8_t>(stream).subspan(header.itemsOffset);
    kyrpak::StringConsole console;
    kyrpak::Statistics stats;
    std::array<Bytes, kyr::CHANNEL_COUNT> codes;
    std::array<std::int32_t, kyr::CHANNEL_COUNT> sizes{};
    for (int c = 0; c < kyr::CHANNEL_COUNT; ++c) {
        const Bytes slid = kyrpak::slidePass(kyrpak::compileChannelEvents(items, c, stats, console), stats, console);
        codes[static_cast<std::size_t>(c)] = kyrpak::bestChannelCode(slid, stats, console).code;
        sizes[static_cast<std::size_t>(c)] = static_cast<std::int32_t>(codes[static_cast<std::size_t>(c)].size());
    }
    const std::int64_t stringBytes =
        header.hasHeader ? static_cast<std::int64_t>(header.headerBytes) : kyr::HEADER_STRING_COUNT;
    const auto offsets = kyrpak::channelOffsets(stringBytes, sizes);
    if (!offsets) throw std::runtime_error("module too large");
    const auto strings = header.hasHeader
                             ? std::span<const std::uint8_t>(stream).subspan(kyr::STREAM_MAGIC.size(), header.headerBytes)
                             : std::span<const std::uint8_t>();
    Bytes module = kyrpak::moduleHeader(*offsets, strings);
    for (const Bytes& code : codes) module.insert(module.end(), code.begin(), code.end());
    return module;
}

void expectReplaysAsDefault(const Bytes& stream, const std::string& what) {
    const Bytes best = compileBestModule(stream);
    const Bytes passes = kyrdumptest::compileModule(stream);
    EXPECT_LE(best.size(), passes.size()) << what;
    const auto report = kyrplayer::verifyModule(best, stream);
    EXPECT_TRUE(report.ok()) << what << ": " << report.firstProblem();
    for (int c = 0; c < kyr::CHANNEL_COUNT; ++c) {
        EXPECT_TRUE(kyrdumptest::channelMusic(best, c) == kyrdumptest::channelMusic(passes, c))
            << what << ", channel " << c;
    }
}

// Loop points, headers, empty-frame runs and the stream oddities the
// compiler reads past.
TEST(BestModule, GeneratedStreams) {
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        kyrdumptest::StreamShape shape;
        shape.frames = 200 + static_cast<int>(seed) * 37;
        shape.header = seed % 2 == 0;
        shape.loopPoints = static_cast<int>(seed % 3);
        shape.oddities = seed % 4 == 0;
        expectReplaysAsDefault(kyrdumptest::generateStream(seed, shape), "seed " + std::to_string(seed));
    }
}

// Needs ../shared/corpus.
TEST(BestModuleSlow, CorpusModulesReplayToTheirStreams) {
    const auto songs = kyrtest::corpusGymFiles();
    if (songs.empty()) GTEST_SKIP() << "no corpus at " << kyrtest::corpusDir();
    for (const auto& song : songs) {
        kyrtest::ScratchDir dir;
        const auto conv = kyrtest::runProgram(KYRCONV_EXE, {song.string()}, dir.path());
        ASSERT_EQ(conv.exitStatus, 0) << conv.out << conv.err;
        expectReplaysAsDefault(kyrtest::readFile(dir / "out.kyr"), song.filename().string());
    }
}

}  // namespace
