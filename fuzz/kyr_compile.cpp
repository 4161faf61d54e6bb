// A KYR stream through every compiler pass to a module, as kyrpak compiles it.
//
// Checks, channel by channel:
//  - pass 1 and pass 2 write plain channel code: it expands to itself;
//  - the fast searches of passes 3 and 4 write exactly what the exhaustive
//    ones write, with the same counts and console text;
//  - the code after pass 3 and the final code both expand to the slide
//    pass's ops, so the compression keeps the music;
//  - no pass waits for a line: code from the compiler's own passes never
//    calls for the "*" report.
// The assembled module must also replay to the stream (the check kyrdump
// verify makes), under the key rules it was compiled with: they are taken
// from the input's length, so that the stream itself stays as given.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "kyr/channel_walk.hpp"
#include "kyr/module_format.hpp"
#include "kyr/stream_format.hpp"
#include "kyrpak/console.hpp"
#include "kyrpak/passes.hpp"
#include "kyrpak/statistics.hpp"
#include "kyrplayer/verify.hpp"


namespace {

using kyrpak::Bytes;

bool sameCounts(const kyrpak::Statistics& a, const kyrpak::Statistics& b) {
    return a.pass3Economy == b.pass3Economy && a.pass4Economy == b.pass4Economy;
}

void expectExpandsTo(std::span<const std::uint8_t> code, std::span<const std::uint8_t> ops, int channel,
                     const char* stage) {
    const kyr::Expansion e = kyr::expandChannelCode(code);
    const std::string where = "channel " + std::to_string(channel) + " after " + stage;
    KYR_FUZZ_CHECK(e.ok(), where + ": " + std::string(kyr::expandErrorMessage(e.error)) + " at " +
                               std::to_string(e.errorPos));
    KYR_FUZZ_CHECK(std::equal(e.ops.begin(), e.ops.end(), ops.begin(), ops.end()),
                   where + ": expansion differs from the slide pass's ops");
}

Bytes compileChannel(std::span<const std::uint8_t> items, int channel, kyr::KeyRules keyRules) {
    kyrpak::StringConsole console;
    kyrpak::Statistics stats;
    const Bytes events = kyrpak::compileChannelEvents(items, channel, stats, console, keyRules);
    expectExpandsTo(events, events, channel, "pass 1");
    const Bytes slid = kyrpak::slidePass(events, stats, console);
    expectExpandsTo(slid, slid, channel, "pass 2");
    KYR_FUZZ_CHECK(slid.size() <= events.size(), "the slide pass made the code longer");

    kyrpak::StringConsole exhaustiveConsole = console;
    kyrpak::Statistics exhaustiveStats = stats;
    const Bytes repeated = kyrpak::repeatBlockPass(slid, stats, console);
    const Bytes repeatedEx = kyrpak::repeatBlockPassExhaustive(slid, exhaustiveStats, exhaustiveConsole);
    KYR_FUZZ_CHECK(repeated == repeatedEx, "pass 3: fast and exhaustive searches differ on channel " +
                                               std::to_string(channel));
    expectExpandsTo(repeated, slid, channel, "pass 3");

    const Bytes referenced = kyrpak::backReferencePass(repeated, stats, console);
    const Bytes referencedEx = kyrpak::backReferencePassExhaustive(repeated, exhaustiveStats, exhaustiveConsole);
    KYR_FUZZ_CHECK(referenced == referencedEx, "pass 4: fast and exhaustive searches differ on channel " +
                                                   std::to_string(channel));
    KYR_FUZZ_CHECK(sameCounts(stats, exhaustiveStats) && console.out == exhaustiveConsole.out,
                   "fast and exhaustive searches report differently");
    expectExpandsTo(referenced, slid, channel, "pass 4");
    KYR_FUZZ_CHECK(referenced.size() <= repeated.size() && repeated.size() <= slid.size(),
                   "a compression pass made the code longer");
    KYR_FUZZ_CHECK(console.linesAwaited == 0, "a pass waited for a line on the compiler's own code");
    return referenced;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    const kyr::StreamHeader header = kyr::findStreamHeader(file);
    // kyrpak stops on these before compiling anything.
    if (header.status == kyr::HeaderStatus::tooShort || header.status == kyr::HeaderStatus::unterminated) return 0;
    KYR_FUZZ_CHECK(header.itemsOffset <= file.size(), "items start beyond the file");
    const auto items = file.subspan(header.itemsOffset);

    constexpr kyr::PartialKeys PARTIAL_RULES[] = {kyr::PartialKeys::dropped, kyr::PartialKeys::keyedOn,
                                                  kyr::PartialKeys::keyedOnFromSilence};
    const kyr::KeyRules keyRules{PARTIAL_RULES[size % 3], size % 6 < 3};
    std::array<Bytes, kyr::CHANNEL_COUNT> codes;
    std::size_t codeBytes = 0;
    for (int channel = 0; channel < kyr::CHANNEL_COUNT; ++channel) {
        codes[static_cast<std::size_t>(channel)] = compileChannel(items, channel, keyRules);
        codeBytes += codes[static_cast<std::size_t>(channel)].size();
    }

    const std::optional<Bytes> assembled = kyr::assembleModule(file, codes);
    if (!assembled) return 0;  // kyrpak refuses such a module
    const Bytes& module = *assembled;
    KYR_FUZZ_CHECK(module.size() == kyr::moduleHeaderSize(kyr::headerStringAreaSize(header)) + codeBytes,
                   "module size");
    // Each code stands where the offset table says.
    const kyr::ChannelOffsets offsets = kyr::readOffsetTable(module);
    for (int channel = 0; channel < kyr::CHANNEL_COUNT; ++channel) {
        const std::size_t at = offsets[static_cast<std::size_t>(channel)];
        const auto& code = codes[static_cast<std::size_t>(channel)];
        KYR_FUZZ_CHECK(at + code.size() <= module.size() &&
                           std::equal(code.begin(), code.end(), module.begin() + static_cast<std::ptrdiff_t>(at)),
                       "offset of channel " + std::to_string(channel));
    }

    const kyrplayer::VerifyReport report = kyrplayer::verifyModule(module, file, keyRules);
    KYR_FUZZ_CHECK(report.ok(), "module does not replay to the stream: " + report.firstProblem());
    return 0;
}
