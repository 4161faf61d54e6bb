/*
 * Reads one frame of the register stream for one channel into FrameReaderState. Register writes
 * update the register image and mark changed registers, key-register writes for this channel feed
 * the key tracker, and control codes switch chips, mark the loop point or end the frame. readFrame
 * resets the chip select to 0, reads items up to the frame end, then takes the frame's key events
 * from the tracker and records anomalies in Statistics. An empty-frames code makes the following
 * readFrame calls return without reading, one call per owed frame. Invalid codes and bad key masks
 * are printed with the frame number.
 */
#include "kyrpak/frame_reader.hpp"

#include <stdexcept>
#include <string>

#include "kyr/stream_format.hpp"

namespace kyrpak {

namespace {

void reportLine(Console& console, std::int64_t frameNumber, const std::string& text) {
    console.print("frame=" + std::to_string(frameNumber) + text + "\n");
}

// The three invalid ranges are reported with their own text, then the byte.
void reportInvalid(Console& console, std::int64_t frameNumber, std::uint8_t code) {
    // The range text is chosen by the code alone: up to 0x27 the first text, up to 0x2F the
    // second, anything higher the third.
    const char* range = code <= 0x27 ? " $20..$27 in stream! "
                        : code <= 0x2F ? " $29..$2f in stream! "
                                       : " $b4..$f9 in stream! ";
    reportLine(console, frameNumber, range + std::to_string(code));
}

void keyEvent(FrameReaderState& s, std::uint8_t value, Statistics& stats, Console& console) {
    // Key events for other channels, or written while the other chip is selected, are dropped
    // without any count.
    if (kyr::keyChannel(value) != s.chan || s.chipSelect != s.chip) return;  // another channel's event
    const kyr::KeyWrite kind = s.keys.write(value);
    // Any write the tracker does not classify as full is printed and recorded for this channel and
    // frame.
    if (kind == kyr::KeyWrite::full) return;
    reportLine(console, s.frameNumber, " bad key mask!");
    stats.partialKeyMasks.add(s.channelIndex(), s.frameNumber);
}

void registerWrite(FrameReaderState& s, std::uint8_t reg, std::uint8_t value, Statistics& stats) {
    std::int32_t& current = s.regImage[s.chipSelect][reg];
    // Rewriting the current value leaves the register unmarked, so the encoder sees only real
    // changes.
    if (current == value) {
        ++stats.dupsKilled;
        return;
    }
    current = value;
    s.regChanged[s.chipSelect][reg] = true;
}

}  // namespace

FrameReaderState::FrameReaderState(int channelIndex, kyr::KeyRules keyRules) : keys(keyRules) {
    // Throws before chip and chan are set, so an out-of-range index never yields a state.
    if (channelIndex < 0 || channelIndex >= kyr::CHANNEL_COUNT) {
        throw std::out_of_range("channel index " + std::to_string(channelIndex) + " outside 0..5");
    }
    chip = kyr::chipOfChannel(channelIndex);
    chan = kyr::chanOfChannel(channelIndex);
}

namespace {

void readFrameItems(FrameReaderState& s, BlockReader& reader, Statistics& stats, Console& console) {
    // Owed empty frames are used up one per call, without touching the input.
    if (s.emptyFramesLeft > 0) {
        --s.emptyFramesLeft;
        return;
    }
    for (;;) {
        const std::uint8_t code = reader.readByte();
        // An eofState of 0 after a read means no byte was read; the frame ends with the input.
        if (reader.eofState() == 0) return;
        switch (code) {
            case kyr::FRAME_END:
                return;
            case kyr::EMPTY_FRAMES: {
                const std::uint8_t n = reader.readByte();
                // Cut off behind 0xFE: the frame ends and the owed frames never come.
                if (reader.eofState() != 0) s.emptyFramesLeft = n + kyr::EMPTY_FRAMES_EXTRA;
                return;
            }
            case kyr::CHIP1_SELECT:
                s.chipSelect = 1;
                continue;
            case kyr::CHIP0_SELECT:
                s.chipSelect = 0;
                continue;
            case kyr::STREAM_END:
                // The stream-end code does not stop reading.
                continue;  // the stream runs on to the end of the input
            case kyr::LOOP_POINT:
                // The flag stays set until the encoder puts out its loop mark and clears it.
                s.loopPending = true;
                continue;
            default:
                break;
        }
        if (kyr::isInvalidCode(code)) {
            reportInvalid(console, s.frameNumber, code);
            continue;
        }
        // A register number: its value follows. A pair cut off by the end of
        // the input is not applied, and the frame ends with the input.
        const std::uint8_t value = reader.readByte();
        if (reader.eofState() == 0) return;
        // The key register's value goes to the key tracker, never into the register image.
        if (code == kyr::KEY_REGISTER) {
            keyEvent(s, value, stats, console);
        } else {
            registerWrite(s, code, value, stats);
        }
    }
}

}  // namespace

void readFrame(FrameReaderState& s, BlockReader& reader, Statistics& stats, Console& console) {
    // Every frame starts on chip 0, whatever the previous frame selected last.
    s.chipSelect = 0;
    readFrameItems(s, reader, stats, console);
    const kyr::ChannelKeys::FrameEvents events = s.keys.endFrame();
    s.keyOn = events.keyOn;
    s.keyOff = events.keyOff;
    if (events.soundingRekey) {
        stats.soundingRekeys.add(s.channelIndex(), s.frameNumber);
        // A rekey of a sounding note in a frame without a key-on also counts as a dropped
        // duplicate key.
        if (!events.keyOn) ++stats.keyDupsKilled;
    }
    if (events.cancelledKeyOn) stats.cancelledKeyOns.add(s.channelIndex(), s.frameNumber);
    if (events.partialNoteStart) stats.partialNoteStarts.add(s.channelIndex(), s.frameNumber);
}

}  // namespace kyrpak
