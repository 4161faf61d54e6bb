#include "kyrconv/convert.hpp"

#include "kyr/stream_format.hpp"
#include "kyrconv/stream_rewrite.hpp"

namespace kyrconv {

GymConversion convertGym(std::span<const std::uint8_t> gym, std::optional<TargetClock> clock) {
    GymConversion out;
    const std::size_t start = findCommandStart(gym);
    DecodeResult decoded = decodeGym(gym, start, clock);
    out.dacWrites = decoded.dacWrites;
    out.stop = decoded.stop;
    out.unknownCode = decoded.unknownCode;
    const std::vector<std::uint8_t> sorted = sortChips(decoded.stream);
    out.stream = keepLastWrites(sorted);
    out.stream.push_back(kyr::STREAM_END);
    return out;
}

}  // namespace kyrconv
