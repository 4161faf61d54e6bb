/*
 * Runs decodeGym, sortChips and keepLastWrites in turn, copies the decode stop details out, and
 * calls each hook right after its pass. Each pass's input is released by a swap with an empty
 * vector once the next pass's output exists.
 */
#include "kyrconv/convert.hpp"

#include "kyr/stream_format.hpp"
#include "kyrconv/stream_rewrite.hpp"

namespace kyrconv {

GymConversion convertGym(std::span<const std::uint8_t> gym, std::optional<TargetClock> clock,
                         const ConversionHooks& hooks) {
    GymConversion out;
    DecodeResult decoded = decodeGym(gym, kyr::gymCommandStart(gym), clock);
    if (hooks.gymRead) hooks.gymRead();
    out.dacWrites = static_cast<std::int64_t>(decoded.dacWrites);
    out.stop = decoded.stop;
    out.unknownCode = decoded.unknownCode;
    out.stopPosition = decoded.stopPosition;
    if (hooks.decoded) hooks.decoded(decoded);

    std::vector<std::uint8_t> sorted = sortChips(decoded.stream);
    if (hooks.sorted) hooks.sorted(sorted);
    std::vector<std::uint8_t>().swap(decoded.stream);

    out.stream = keepLastWrites(sorted);
    if (hooks.lastWrites) hooks.lastWrites(out.stream);
    std::vector<std::uint8_t>().swap(sorted);
    // keepLastWrites leaves STREAM_END off, so it is appended here, after the lastWrites hook has
    // seen the stream.
    out.stream.push_back(kyr::STREAM_END);
    return out;
}

}  // namespace kyrconv
