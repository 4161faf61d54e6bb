// The --best parse on any bytes, read two ways: as channel code, and as a
// KYR stream whose six channels are compiled to a module.
//
// Checks, for every code the parse writes (whether or not it is chosen):
//  - it keeps the rules of channel code (findRuleBreak) and expands to
//    exactly the slide pass's ops;
//  - its size is the input's less what its blocks and references save;
// and for every channel's final code under --best:
//  - it is never larger than what passes 3 and 4 write, and is theirs,
//    byte for byte, when it comes from them;
//  - input that is not plain code is left to passes 3 and 4 alone.
// The module of the best codes must replay to the stream (the check kyrdump
// verify makes).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_check.hpp"
#include "kyr/stream_format.hpp"
#include "kyrpak/best_parse.hpp"
#include "kyrpak/code_rules.hpp"
#include "kyrpak/console.hpp"
#include "kyr/channel_walk.hpp"
#include "kyrpak/module.hpp"
#include "kyrpak/passes.hpp"
#include "kyrplayer/verify.hpp"

namespace {

using kyrpak::Bytes;

// Few rounds: the penalties of later rounds still change the parse.
kyrpak::BestParseLimits fuzzLimits() {
    kyrpak::BestParseLimits limits;
    limits.maxRounds = 4;
    return limits;
}

void checkCode(std::span<const std::uint8_t> code, std::span<const std::uint8_t> slid, const std::string& where) {
    const auto rule = kyrpak::findRuleBreak(code);
    KYR_FUZZ_CHECK(!rule, where + ": " + (rule ? rule->what + " at " + std::to_string(rule->position) : ""));
    const kyr::Expansion e = kyr::expandChannelCode(code);
    KYR_FUZZ_CHECK(e.ok(), where + ": " + std::string(kyr::expandErrorMessage(e.error)));
    KYR_FUZZ_CHECK(std::ranges::equal(e.ops, slid), where + ": expansion differs from the slide pass's ops");
}

// The parse and the choice of --best for one code; returns the final code.
Bytes checkBest(std::span<const std::uint8_t> slid, const std::string& where) {
    const auto limits = fuzzLimits();
    const auto parsed = kyrpak::parseChannelCode(slid, limits);
    if (parsed) {
        checkCode(parsed->code, slid, where + " (parse)");
        KYR_FUZZ_CHECK(static_cast<std::int64_t>(parsed->code.size()) ==
                           static_cast<std::int64_t>(slid.size()) - parsed->blockEconomy - parsed->referenceEconomy,
                       where + ": the parse's economies do not add up");
    }

    kyrpak::StringConsole console;
    kyrpak::Statistics stats;
    const auto best = kyrpak::bestChannelCode(slid, stats, console, limits);
    kyrpak::StringConsole passConsole;
    kyrpak::Statistics passStats;
    const Bytes passes =
        kyrpak::backReferencePass(kyrpak::repeatBlockPass(slid, passStats, passConsole), passStats, passConsole);
    KYR_FUZZ_CHECK(best.code.size() <= passes.size(), where + ": larger than passes 3 and 4");
    KYR_FUZZ_CHECK(!best.fromDefaultPasses || best.code == passes, where + ": not the code of passes 3 and 4");
    KYR_FUZZ_CHECK(parsed || (best.fromDefaultPasses && console.out == passConsole.out &&
                              console.linesAwaited == passConsole.linesAwaited),
                   where + ": code that is not plain was not left to passes 3 and 4");
    if (parsed) checkCode(best.code, slid, where);
    return best.code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    checkBest(input, "the input as channel code");

    const kyr::StreamHeader header = kyr::findStreamHeader(input);
    if (header.status == kyr::HeaderStatus::tooShort || header.status == kyr::HeaderStatus::unterminated) return 0;
    const auto items = input.subspan(header.itemsOffset);
    std::array<Bytes, kyr::CHANNEL_COUNT> codes;
    std::array<std::int32_t, kyr::CHANNEL_COUNT> sizes{};
    for (int channel = 0; channel < kyr::CHANNEL_COUNT; ++channel) {
        kyrpak::StringConsole console;
        kyrpak::Statistics stats;
        const Bytes slid =
            kyrpak::slidePass(kyrpak::compileChannelEvents(items, channel, stats, console), stats, console);
        auto& code = codes[static_cast<std::size_t>(channel)];
        code = checkBest(slid, "channel " + std::to_string(channel));
        sizes[static_cast<std::size_t>(channel)] = static_cast<std::int32_t>(code.size());
    }

    const auto offsets =
        kyrpak::channelOffsets(static_cast<std::int64_t>(kyr::headerStringAreaSize(header)), sizes);
    if (!offsets) return 0;  // kyrpak refuses such a module
    const auto headerStrings = header.hasHeader ? input.subspan(kyr::STREAM_MAGIC.size(), header.headerBytes)
                                                : std::span<const std::uint8_t>{};
    Bytes module = kyrpak::moduleHeader(*offsets, headerStrings);
    for (const auto& code : codes) module.insert(module.end(), code.begin(), code.end());
    const kyrplayer::VerifyReport report = kyrplayer::verifyModule(module, input);
    KYR_FUZZ_CHECK(report.ok(), "module of the best codes does not replay to the stream: " + report.firstProblem());
    return 0;
}
