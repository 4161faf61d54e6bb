// Whole pipeline on the shared corpus: GYM -> kyrconv -> kyrpak.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "kyr/channel_walk.hpp"
#include "kyr/stream_format.hpp"
#include "kyrpak/module.hpp"
#include "kyrpak/passes.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using kyrtest::Bytes;
using kyrtest::lines;

namespace {

// Tests built on this fixture run only when the corpus holds GYM files; SetUp skips them
// otherwise, so a checkout without the corpus still passes.
class CorpusPipelineSlow : public testing::Test {
protected:
    void SetUp() override {
        if (kyrtest::corpusGymFiles().empty()) GTEST_SKIP() << "corpus folder absent: " << kyrtest::corpusDir();
    }
};

// Whether `text` is `prefix` followed by a decimal number and `suffix`.
bool numberBetween(std::string_view text, std::string_view prefix, std::string_view suffix) {
    // If text is shorter than prefix, the substr comparison already fails. The size test then
    // demands at least one character between prefix and suffix, so an empty number is rejected and
    // the later substr calls stay in range.
    if (text.substr(0, prefix.size()) != prefix || text.size() < prefix.size() + suffix.size() + 1) return false;
    if (text.substr(text.size() - suffix.size()) != suffix) return false;
    const auto digits = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "file=tempkyrN, IN size=A, OUT size=B, C, D, E" with only numbers between.
bool isCleanChannelLine(std::string_view line) {
    // Beyond the 12 characters of file=tempkyr, one channel digit from 0 to 5 must follow, and at
    // least one more character; a second digit there makes the first label check fail.
    if (line.size() < 14 || line.substr(0, 12) != "file=tempkyr" || line[12] < '0' || line[12] > '5') return false;
    std::string_view rest = line.substr(13);
    // Each label must be followed by one or more digits. find_first_not_of gives 0 when no digit
    // follows, which fails. It gives npos when the digits run to the end, and then the whole rest
    // is consumed; for example "file=tempkyr3, IN size=120, OUT size=98, 4, 7, 2" passes.
    for (const std::string_view label : {", IN size=", ", OUT size=", ", ", ", ", ", "}) {
        if (rest.substr(0, label.size()) != label) return false;
        rest.remove_prefix(label.size());
        const auto digits = rest.find_first_not_of("0123456789");
        if (digits == 0) return false;
        rest.remove_prefix(digits == std::string_view::npos ? rest.size() : digits);
    }
    // Anything after the fifth number, even a trailing space, makes the line unclean.
    return rest.empty();
}

}  // namespace

// Needs ../shared/corpus.  The console shows only what the stream calls for:
// real songs use partial operator masks, reported as "bad key mask!"; no mark
// of the compression passes appears on code from the pipeline.
TEST_F(CorpusPipelineSlow, EverySongCompilesCleanly) {
    // Each GYM file gets its own scratch folder, where kyrconv writes out.kyr and kyrpak turns it
    // into out.kyc.
    for (const auto& gym : kyrtest::corpusGymFiles()) {
        SCOPED_TRACE(gym.filename().string());
        const kyrtest::ScratchDir dir;
        const auto conv = kyrtest::runProgram(KYRCONV_EXE, {gym.string()}, dir.path());
        ASSERT_EQ(conv.exitStatus, 0) << conv.out << conv.err;
        const auto pak = kyrtest::runProgram(KYRPAK_EXE, {"out.kyr"}, dir.path());
        ASSERT_EQ(pak.exitStatus, 0) << pak.err;
        // The error stream must start with the "wrote out.kyc: " line and hold nothing else, so
        // any extra warning fails the test.
        EXPECT_EQ(pak.err.rfind("wrote out.kyc: ", 0), 0u) << pak.err;
        EXPECT_EQ(lines(pak.err).size(), 1u) << pak.err;

        int channelLines = 0;
        // Channel lines must match the clean format. Frame lines may only be a frame number
        // followed by "bad key mask!". Other lines are checked only by the eof search below.
        for (const auto& line : lines(pak.out)) {
            if (line.rfind("file=", 0) == 0) {
                ++channelLines;
                EXPECT_TRUE(isCleanChannelLine(line)) << line;
            } else if (line.rfind("frame=", 0) == 0) {
                EXPECT_TRUE(numberBetween(line, "frame=", " bad key mask!")) << line;
            }
        }
        // One line per channel, tempkyr0 to tempkyr5.
        EXPECT_EQ(channelLines, 6);
        EXPECT_EQ(pak.out.find("read after eof!"), std::string::npos);

        // The sorted listing must be exactly the input and the module, so any leftover temporary
        // file or folder fails.
        std::vector<fs::path> left;
        for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<fs::path>{"out.kyc", "out.kyr"})) << "no temporary file or folder is left";

        const auto total = pak.out.find("total bytes=");
        ASSERT_NE(total, std::string::npos);
        // stoul stops at the first non-digit after "total bytes=", and the reported total must
        // equal the size of the module on disk.
        EXPECT_EQ(std::stoul(pak.out.substr(total + 12)), fs::file_size(dir / "out.kyc"));
    }
}

// Needs ../shared/corpus.  Each channel code in the module, with every
// reference and repeat block expanded, replays exactly the slide pass's ops.
TEST_F(CorpusPipelineSlow, ModuleChannelsReplayTheSlidePassOps) {
    for (const auto& gym : kyrtest::corpusGymFiles()) {
        SCOPED_TRACE(gym.filename().string());
        const kyrtest::ScratchDir dir;
        ASSERT_EQ(kyrtest::runProgram(KYRCONV_EXE, {gym.string()}, dir.path()).exitStatus, 0);
        ASSERT_EQ(kyrtest::runProgram(KYRPAK_EXE, {"out.kyr"}, dir.path()).exitStatus, 0);
        const Bytes stream = kyrtest::readFile(dir / "out.kyr");
        const Bytes module = kyrtest::readFile(dir / "out.kyc");
        // The channel start offsets read below lie in bytes 10 to 21 of the module.
        ASSERT_GE(module.size(), 37u);

        kyrpak::StringConsole console;
        kyrpak::Statistics stats;
        // Passes 1 and 2 are rerun in process for each channel, with one Statistics and console
        // shared across all six.
        for (int channel = 0; channel < kyr::CHANNEL_COUNT; ++channel) {
            SCOPED_TRACE("channel " + std::to_string(channel));
            const Bytes events = kyrpak::compileChannelEvents(stream, channel, stats, console);
            const Bytes slid = kyrpak::slidePass(events, stats, console);

            // Offsets are little-endian 16-bit words at byte 10 plus twice the channel. For
            // channel 2, the start comes from bytes 14 and 15 and the end from bytes 16 and 17,
            // where channel 3 begins. Channel 5 runs to the end of the file.
            const std::size_t start = module[10 + 2 * channel] | (module[11 + 2 * channel] << 8);
            const std::size_t end =
                channel == 5 ? module.size() : (module[12 + 2 * channel] | (module[13 + 2 * channel] << 8));
            ASSERT_LE(start, end);
            ASSERT_LE(end, module.size());
            const Bytes code(module.begin() + static_cast<std::ptrdiff_t>(start),
                             module.begin() + static_cast<std::ptrdiff_t>(end));
            // The expansion replays every reference and repeat block, so its ops must equal the
            // slide pass output byte for byte.
            const auto expansion = kyr::expandChannelCode(code);
            ASSERT_TRUE(expansion.ok()) << kyr::expandErrorMessage(expansion.error) << " at " << expansion.errorPos;
            EXPECT_TRUE(expansion.ops == slid) << "replay differs from the slide pass output";
        }
        // Lines starting with frame= come from the frame reader; any other text from passes 1 and
        // 2 is counted as a mark and fails the test.
        std::string marks;  // all console text but the frame reader's own lines
        for (const auto& line : lines(console.out)) {
            if (line.rfind("frame=", 0) != 0) marks += line;
        }
        EXPECT_EQ(marks, "") << "no report of the compression passes on code from the pipeline";
    }
}
