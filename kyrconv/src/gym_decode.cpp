/*
 * Turns GYM commands into the pure KYR stream, all through one ConverterState. FM writes go
 * through decodePortWrite, which keeps the stream's chip select in step with the log's port, and
 * then through writeFmRegister, which records each value in the register image and rescales
 * frequency pairs. PSG writes only update the model, and each wait hands the model to
 * flushPsgFrame. decodeGym drives kyr::GymWalk and ends the stream with STREAM_END whatever
 * stopped it.
 */
#include "kyrconv/gym_decode.hpp"

#include "kyr/gym_format.hpp"
#include "kyr/stream_format.hpp"
#include "kyrconv/psg_translate.hpp"

namespace kyrconv {

namespace {

void writeChipSelect(ConverterState& state, int chip) {
    state.stream.push_back(chip == 0 ? kyr::CHIP0_SELECT : kyr::CHIP1_SELECT);
}

void writePair(ConverterState& state, std::uint8_t reg, std::uint8_t value) {
    state.stream.push_back(reg);
    state.stream.push_back(value);
}

// A port write: select the port's chip, then keep the key register and the
// channel registers; timers, LFO, DAC and the like are dropped.
void decodePortWrite(ConverterState& state, int chip, std::uint8_t reg, std::uint8_t value) {
    // A select goes out only when the port differs from the chip last selected, so a run of writes
    // to one port carries a single select.
    if (chip != state.currentChip) {
        writeChipSelect(state, chip);
        state.currentChip = chip;
    }
    if (reg == kyr::KEY_REGISTER) {
        // In the log bit 2 picks channels 4-6; here the chip select does.
        const int target = (value & kyr::KEY_PORT1_BIT) ? 1 : 0;
        // For example, a key value of 0xF5 from the log is written to chip 1 as 0xF1.
        const auto key = static_cast<std::uint8_t>(value & ~kyr::KEY_PORT1_BIT);
        if (target == state.currentChip) {
            writeFmRegister(state, target, reg, key);
        } else {
            // When the key targets the other chip, the select switches for this one write and
            // switches back, so currentChip still matches the stream.
            writeChipSelect(state, target);
            writeFmRegister(state, target, reg, key);
            writeChipSelect(state, state.currentChip);
        }
    } else if (reg >= kyr::FIRST_CHANNEL_REGISTER && reg <= kyr::LAST_CHANNEL_REGISTER) {
        writeFmRegister(state, state.currentChip, reg, value);
    }
}

}  // namespace

FrequencyPair rescaleFrequency(std::uint8_t high, std::uint8_t low) {
    const int word = kyr::frequencyWord(high, low);
    int block = kyr::blockOf(word);
    // The 17/16 step truncates. F-number 100 gives 1700 >> 4 = 106. F-number 2000 gives 2125,
    // which overflows and becomes 1062 one block up.
    int fnumber = (kyr::fnumberOf(word) * 17) >> 4;
    if (fnumber >= kyr::FNUMBER_LIMIT) {
        if (block == kyr::HIGHEST_BLOCK) {
            // No block 8: the highest pitch block 7 can hold is the nearest.
            fnumber = kyr::FNUMBER_LIMIT - 1;
        } else {
            fnumber >>= 1;
            ++block;
        }
    }
    const int rescaled = kyr::toFrequencyWord(block, fnumber);
    return {kyr::frequencyHigh(rescaled), kyr::frequencyLow(rescaled)};
}

FrequencyPair rescaleFrequency(std::uint8_t high, std::uint8_t low, TargetClock clock) {
    const int word = kyr::frequencyWord(high, low);
    const ClockedFrequency clocked = frequencyForClock(kyr::blockOf(word), kyr::fnumberOf(word), clock);
    const int rescaled = kyr::toFrequencyWord(clocked.block, clocked.fnumber);
    return {kyr::frequencyHigh(rescaled), kyr::frequencyLow(rescaled)};
}

void writeFmRegister(ConverterState& state, int chip, std::uint8_t reg, std::uint8_t value) {
    auto& image = state.registerImage[static_cast<std::size_t>(chip)];
    image[reg] = value;
    // A high byte is only stored: it goes out, rescaled, together with the next low byte of its
    // pair, so a lone high write emits nothing.
    if (kyr::isChannelFrequencyHigh(reg)) return;
    if (kyr::isChannelFrequencyLow(reg)) {
        const auto highReg = static_cast<std::uint8_t>(reg + kyr::FREQUENCY_HIGH_OFFSET);
        // A high byte never written stands at the chip's reset value, 0.
        const int held = image[highReg];
        const auto high = static_cast<std::uint8_t>(held == kyr::NEVER_WRITTEN ? 0 : held & 0xFF);
        const FrequencyPair pair = state.clock ? rescaleFrequency(high, value, *state.clock) : rescaleFrequency(high, value);
        writePair(state, highReg, pair.high);
        writePair(state, reg, pair.low);
        return;
    }
    // Key events and the other channel registers are copied unchanged, 0xA3, 0xA7, 0xAB and 0xAF
    // included, since those fail both frequency tests.
    writePair(state, reg, value);
}

DecodeResult decodeGym(std::span<const std::uint8_t> gym, std::size_t start, ConverterState& state) {
    DecodeResult result;
    kyr::GymWalk walk(gym, start);
    kyr::GymCommand command;
    while (walk.next(command)) {
        switch (command.kind) {
            // PSG writes after the last wait never reach the SSG registers, since only a wait
            // flushes the model.
            case kyr::GymCommandKind::wait: flushPsgFrame(state); break;
            case kyr::GymCommandKind::psgWrite: state.psg.write(command.value); break;
            case kyr::GymCommandKind::dacWrite:
                // Dropped as any register below the channel registers, but
                // it still selects port 0's chip.
                ++result.dacWrites;
                [[fallthrough]];
            case kyr::GymCommandKind::fmWrite: decodePortWrite(state, command.port, command.reg, command.value); break;
        }
    }
    switch (walk.stop()) {
        case kyr::GymWalkStop::endOfData: result.stop = DecodeStop::EndOfData; break;
        case kyr::GymWalkStop::cutShort: result.stop = DecodeStop::CutShort; break;
        case kyr::GymWalkStop::unknownCommand:
            result.stop = DecodeStop::UnknownCode;
            result.unknownCode = walk.stopCommand();
            break;
    }
    result.stopPosition = walk.position();
    // Clearing after the move leaves the state's stream empty, so the state can be reused.
    state.stream.push_back(kyr::STREAM_END);
    result.stream = std::move(state.stream);
    state.stream.clear();
    return result;
}

DecodeResult decodeGym(std::span<const std::uint8_t> gym, std::size_t start, std::optional<TargetClock> clock) {
    ConverterState state;
    state.clock = clock;
    // The pure stream is mostly about as long as the log.
    state.stream.reserve(gym.size() + 64);
    return decodeGym(gym, start, state);
}

}  // namespace kyrconv
