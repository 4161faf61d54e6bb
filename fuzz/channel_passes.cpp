// Any bytes as channel code through passes 2 to 4.  The passes only ever get
// the compiler's own code, but nothing in them may trust it.
//
// Checks: no pass crashes or hangs; the fast searches of passes 3 and 4 write
// what the exhaustive ones write, with the same counts and console text; and
// when the input is plain channel code (it expands to itself), the code after
// each pass expands to the slide pass's ops.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_check.hpp"
#include "kyr/channel_walk.hpp"
#include "kyrpak/console.hpp"
#include "kyrpak/passes.hpp"
#include "kyrpak/statistics.hpp"

namespace {

using kyrpak::Bytes;

bool expandsTo(std::span<const std::uint8_t> code, std::span<const std::uint8_t> ops) {
    const kyr::Expansion e = kyr::expandChannelCode(code);
    return e.ok() && std::equal(e.ops.begin(), e.ops.end(), ops.begin(), ops.end());
}

bool sameCounts(const kyrpak::Statistics& a, const kyrpak::Statistics& b) {
    return a.pass2Economy == b.pass2Economy && a.slides == b.slides && a.otherLowFreqs == b.otherLowFreqs &&
           a.pass3Economy == b.pass3Economy && a.pass4Economy == b.pass4Economy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> code(data, size);
    // Plain code: every op literal, ended by an end mark at the very end, so
    // it expands to itself (the same length is not enough: a reference can
    // stand for an op of its own length).
    const kyr::Expansion plain = kyr::expandChannelCode(code);
    const bool wellFormed =
        plain.ok() && std::equal(plain.ops.begin(), plain.ops.end(), code.begin(), code.end());

    kyrpak::StringConsole console;
    kyrpak::Statistics stats;
    const Bytes slid = kyrpak::slidePass(code, stats, console);
    if (wellFormed) KYR_FUZZ_CHECK(expandsTo(slid, slid), "slide pass output is not plain code");

    kyrpak::StringConsole exhaustiveConsole = console;
    kyrpak::Statistics exhaustiveStats = stats;
    const Bytes repeated = kyrpak::repeatBlockPass(slid, stats, console);
    const Bytes repeatedEx = kyrpak::repeatBlockPassExhaustive(slid, exhaustiveStats, exhaustiveConsole);
    KYR_FUZZ_CHECK(repeated == repeatedEx, "pass 3: fast and exhaustive searches differ");
    const Bytes referenced = kyrpak::backReferencePass(repeated, stats, console);
    const Bytes referencedEx = kyrpak::backReferencePassExhaustive(repeated, exhaustiveStats, exhaustiveConsole);
    KYR_FUZZ_CHECK(referenced == referencedEx, "pass 4: fast and exhaustive searches differ");
    KYR_FUZZ_CHECK(sameCounts(stats, exhaustiveStats), "fast and exhaustive searches count differently");
    KYR_FUZZ_CHECK(console.out == exhaustiveConsole.out && console.linesAwaited == exhaustiveConsole.linesAwaited,
                   "fast and exhaustive searches report differently");

    if (wellFormed) {
        KYR_FUZZ_CHECK(expandsTo(repeated, slid), "code after pass 3 does not replay the slide pass's ops");
        KYR_FUZZ_CHECK(expandsTo(referenced, slid), "code after pass 4 does not replay the slide pass's ops");
    }
    return 0;
}
