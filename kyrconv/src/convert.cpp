#include "kyrconv/convert.hpp"

#include "kyr/stream_format.hpp"
#include "kyrconv/gym_format.hpp"
#include "kyrconv/stream_rewrite.hpp"

namespace kyrconv {

namespace {

constexpr std::uint8_t YM2612_DAC_DATA = 0x2A;

}  // namespace

std::int64_t countDacWrites(std::span<const std::uint8_t> gym, std::size_t start) {
    std::int64_t count = 0;
    std::size_t pos = start;
    while (pos < gym.size()) {
        const std::size_t length = gymCommandLength(gym[pos]);
        if (length == 0 || gym.size() - pos < length) break;
        if (gym[pos] == GYM_PORT0_WRITE && gym[pos + 1] == YM2612_DAC_DATA) ++count;
        pos += length;
    }
    return count;
}

GymConversion convertGym(std::span<const std::uint8_t> gym, std::optional<TargetClock> clock) {
    GymConversion out;
    const std::size_t start = findCommandStart(gym);
    out.dacWrites = countDacWrites(gym, start);
    DecodeResult decoded = decodeGym(gym, start, clock);
    out.stop = decoded.stop;
    out.unknownCode = decoded.unknownCode;
    const std::vector<std::uint8_t> sorted = sortChips(decoded.stream);
    out.stream = keepLastWrites(sorted);
    out.stream.push_back(kyr::STREAM_END);
    return out;
}

}  // namespace kyrconv
