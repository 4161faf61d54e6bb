/*
 * Replays the DAC stream commands of a VGM log as YM2612 register writes. command records each
 * stream's chip, data bank, step, rate and start; start checks that a stream can play and begins
 * it; writesBefore turns the samples of every playing stream that fall due before a time into
 * writes read from the data bank. Each stream keeps an anchor (a time and the sample index reached
 * then), and writeTime reckons every later sample from it, so a rate change moves only the samples
 * still to come. playingStreams_ holds the numbers of started streams in ascending order; start
 * adds to it and writesBefore prunes it.
 */
#include "kyrformats/dac_stream.hpp"

#include <algorithm>

#include "bytes.hpp"
#include "kyrformats/vgm_format.hpp"
#include "kyrformats/vgm_reader.hpp"

namespace kyrformats {

using detail::le16;
using detail::le32;

// bytes holds one whole command, code byte first, and time is when it takes effect; blockStarts
// and bankSize describe the data bank that block starts and to-the-end lengths are measured in.
void DacStreams::command(std::span<const std::uint8_t> bytes, std::uint64_t time, std::span<const std::size_t> blockStarts,
                         std::size_t bankSize) {
    // Anything shorter holds no stream id and is ignored.
    if (bytes.size() < 2) return;
    const std::uint8_t code = bytes[0];
    const std::uint8_t id = bytes[1];
    // A stop needs only the code and the id, so it is handled before the length check; the id
    // DAC_STREAM_ALL stops every stream.
    if (code == VGM_DAC_STREAM_STOP) {
        for (std::size_t i = 0; i < streams_.size(); ++i) {
            if (id == DAC_STREAM_ALL || id == i) streams_[i].playing = false;
        }
        return;
    }
    // Every other command needs a known stream and its full length under the newest VGM version,
    // or it is dropped without counting a problem.
    if (id >= streams_.size() || bytes.size() < vgmCommandLength(bytes, 0, VGM_LAST_VERSION)) return;
    Stream& stream = streams_[id];
    switch (code) {
        case VGM_DAC_STREAM_SETUP: {
            const std::uint8_t chip = bytes[2];
            stream.setUp = true;
            // Only a YM2612 stream whose port byte is 0 or 1 counts as writing the first chip;
            // start refuses any other stream.
            stream.toFirstYm2612 = chip == DAC_STREAM_CHIP_YM2612 && bytes[3] <= 1;
            stream.port = bytes[3];
            stream.reg = bytes[4];
            break;
        }
        case VGM_DAC_STREAM_DATA:
            stream.dataSet = true;
            stream.bankType = bytes[2];
            stream.stepSize = std::max<std::uint8_t>(bytes[3], 1);  // a step of 0 would never reach the end
            stream.stepBase = bytes[4];
            break;
        case VGM_DAC_STREAM_RATE:
            stream.rate = le32(bytes, 2);
            // A stopped stream only stores the rate. For a playing one, an invalid rate stops it;
            // a valid rate re-anchors at this time and at the samples already done, so those keep
            // their times and the rest follow the new rate.
            if (stream.playing) {
                if (stream.rate == 0 || stream.rate > MAX_DAC_STREAM_RATE) {
                    stream.playing = false;
                    ++problems_.badRate;
                } else {
                    stream.anchorTime = time;
                    stream.anchorIndex = stream.done;
                }
            }
            break;
        case VGM_DAC_STREAM_START: {
            const std::uint32_t offset = le32(bytes, 2);
            const std::uint8_t mode = bytes[6];
            const std::uint32_t count = le32(bytes, 7);
            // DAC_STREAM_KEEP_OFFSET resumes at nextOffset, which start and writesBefore keep at
            // the stream's next sample.
            const std::uint64_t at = offset == DAC_STREAM_KEEP_OFFSET ? stream.nextOffset : offset;
            std::uint64_t length = 0;
            switch (mode & DAC_STREAM_LENGTH_MASK) {
                case 0:  // a new offset for the stream as it plays
                    // A playing stream restarts at the new offset with its length, loop and
                    // direction kept, counting samples afresh from this time. A stopped one only
                    // stores the offset for a later start that keeps it.
                    if (stream.playing) {
                        start(stream, time, at, stream.length, stream.loop, stream.backwards);
                    } else {
                        stream.nextOffset = at;
                    }
                    return;
                case 1: length = count; break;
                // The count is in milliseconds: 500 at rate 8000 gives 500 * 8000 / 1000 = 4000
                // samples.
                case 2: length = std::uint64_t{count} * stream.rate / 1000; break;
                default: {
                    const std::uint64_t first = at + stream.stepBase;
                    // Otherwise the stream runs to the bank's end, rounding up. With bankSize 100,
                    // first 0 and stepSize 3 that is (100 + 2) / 3 = 34 samples, offsets 0 to 99.
                    // A first sample past the bank gives length 0, which start leaves stopped.
                    length = first < bankSize ? (bankSize - first + stream.stepSize - 1) / stream.stepSize : 0;
                    break;
                }
            }
            start(stream, time, at, length, (mode & DAC_STREAM_LOOP) != 0, (mode & DAC_STREAM_BACKWARDS) != 0);
            break;
        }
        case VGM_DAC_STREAM_START_BLOCK: {
            const std::uint16_t block = le16(bytes, 2);
            const std::uint8_t flags = bytes[4];
            // An unknown block stops the stream and counts a problem.
            if (block >= blockStarts.size()) {
                stream.playing = false;
                ++problems_.missingBlock;
                return;
            }
            const std::size_t begin = blockStarts[block];
            // A block ends where the next begins, and the last one at the bank's end. Its length
            // rounds down: bytes 1000 to 1100 with step 2 give 50 samples.
            const std::size_t end = block + 1u < blockStarts.size() ? blockStarts[block + 1u] : bankSize;
            start(stream, time, begin, (end - begin) / stream.stepSize, (flags & DAC_STREAM_BLOCK_LOOP) != 0,
                  (flags & DAC_STREAM_BACKWARDS) != 0);
            break;
        }
        default:
            break;
    }
}

// The checks run in order and count only the first one failed in problems_.
void DacStreams::start(Stream& stream, std::uint64_t time, std::uint64_t dataStart, std::uint64_t length, bool loop,
                       bool backwards) {
    // The stream is stopped and nextOffset is set before any check, so a refused start leaves a
    // stopped stream that a later keep-offset start would resume from dataStart.
    stream.playing = false;
    stream.nextOffset = dataStart;
    if (!stream.setUp || !stream.dataSet) {
        ++problems_.notSetUp;
        return;
    }
    if (!stream.toFirstYm2612) {
        ++problems_.otherChip;
        return;
    }
    if (stream.bankType != VGM_BLOCK_YM2612_PCM) {
        ++problems_.otherBank;
        return;
    }
    if (stream.rate == 0 || stream.rate > MAX_DAC_STREAM_RATE) {
        ++problems_.badRate;
        return;
    }
    // A zero length leaves the stream stopped without counting a problem.
    if (length == 0) return;
    stream.playing = true;
    // stream must be an element of streams_, so its index is the difference of the pointers. The
    // sorted insert skips duplicates, so writesBefore meets each stream once and in number order.
    const auto number = static_cast<std::uint8_t>(&stream - streams_.data());
    const auto at = std::lower_bound(playingStreams_.begin(), playingStreams_.end(), number);
    if (at == playingStreams_.end() || *at != number) playingStreams_.insert(at, number);
    stream.dataStart = dataStart;
    stream.length = length;
    stream.loop = loop;
    stream.backwards = backwards;
    // Starting afresh: sample 0 falls due at this start's time.
    stream.done = 0;
    stream.anchorTime = time;
    stream.anchorIndex = 0;
}

// Sample index i falls (i - anchorIndex) periods of rate after anchorTime, measured in VGM samples
// and rounded down. Only playing streams reach this, and those have a rate from 1 to
// MAX_DAC_STREAM_RATE.
std::uint64_t DacStreams::writeTime(const Stream& stream, std::uint64_t index) const {
    return stream.anchorTime + (index - stream.anchorIndex) * VGM_SAMPLE_RATE / stream.rate;
}

std::uint64_t DacStreams::position(const Stream& stream, std::uint64_t index) const {
    // A finished non-looping stream stands one step past its last sample: dataStart 100, length 10
    // and step 2 give 120.
    if (!stream.loop && index >= stream.length) return stream.dataStart + stream.length * stream.stepSize;
    const std::uint64_t inPass = index % stream.length;
    // Backwards playback counts down from the pass's last step: length 4, index 5 gives inPass 1
    // and step 2.
    const std::uint64_t step = stream.backwards ? stream.length - 1 - inPass : inPass;
    return stream.dataStart + step * stream.stepSize;
}

// Appends the writes due before limit; out may already hold entries, and only those this call adds
// are sorted.
void DacStreams::writesBefore(std::uint64_t limit, std::span<const std::uint8_t> bank, std::vector<DacStreamWrite>& out) {
    const std::size_t first = out.size();
    int streamsWriting = 0;
    // Called before every command of a log: only the streams started, in
    // stream order, and those that stopped are forgotten here.
    std::erase_if(playingStreams_, [&](std::uint8_t number) { return !streams_[number].playing; });
    for (const std::uint8_t number : playingStreams_) {
        Stream& stream = streams_[number];
        const std::size_t before = out.size();
        while (true) {
            // A finished stream is stopped here even when none of its samples was due in this
            // call.
            if (!stream.loop && stream.done >= stream.length) {
                stream.playing = false;
                break;
            }
            const std::uint64_t time = writeTime(stream, stream.done);
            // Samples fall due in rising time, so the first at or past limit ends this stream's
            // turn; a later call writes it.
            if (time >= limit) break;
            const std::uint64_t offset = position(stream, stream.done) + stream.stepBase;
            // position gives a data offset; stepBase shifts it into the bank, and an offset past
            // the bank's end stops the stream and counts a problem.
            if (offset >= bank.size()) {
                stream.playing = false;
                ++problems_.beyondData;
                break;
            }
            out.push_back({time, stream.port, stream.reg, bank[static_cast<std::size_t>(offset)]});
            ++stream.done;
            // Kept after each write so that a keep-offset start resumes at the next sample.
            stream.nextOffset = position(stream, stream.done);
        }
        if (out.size() > before) ++streamsWriting;
    }
    // Each stream's writes already rise in time, so they are merged only when two or more streams
    // wrote; the stable sort keeps stream order among equal times.
    if (streamsWriting > 1) {
        std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                         [](const DacStreamWrite& a, const DacStreamWrite& b) { return a.time < b.time; });
    }
}

}  // namespace kyrformats
