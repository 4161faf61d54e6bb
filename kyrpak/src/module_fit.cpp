/*
 * Explains why a compiled module does not fit and what would make it fit. findModuleFit takes the
 * failed compilation and the source stream. From the overflowing part's start and the code sizes
 * behind it, it works out how far the last part starts past the offsets' reach. It then
 * binary-searches the stream's frame ends, compiling cut-down streams, for the longest beginning
 * that still compiles. It also retries the whole stream with --best and, for an extended module,
 * without SSG voices. moduleFitText turns the result into one message, and streamBeginning cuts a
 * stream after a frame count using the same frame-end walk.
 */
#include "kyrpak/module_fit.hpp"

#include <algorithm>
#include <cstdio>

#include "kyr/module_format.hpp"
#include "kyr/number_text.hpp"
#include "kyr/stream_format.hpp"

namespace kyrpak {

namespace {

constexpr std::int64_t FRAMES_PER_SECOND = kyr::FRAMES_PER_SECOND;

// Where each frame ends: the offset behind its last item, and the frames
// counted up to there (a run of empty frames counts all of its frames).
struct FrameEnd {
    std::size_t offset;
    std::int64_t frames;
};

// Walks the items from the header's items offset with nextItem until STREAM_END or the end of the
// data. Only FRAME_END and a two-byte EMPTY_FRAMES item add an entry, so the list rises in both
// offset and frames.
std::vector<FrameEnd> frameEnds(std::span<const std::uint8_t> stream) {
    std::vector<FrameEnd> ends;
    std::int64_t frames = 0;
    for (std::size_t pos = kyr::findStreamHeader(stream).itemsOffset; pos < stream.size();) {
        const std::uint8_t code = stream[pos];
        const std::size_t next = kyr::nextItem(stream, pos);
        if (code == kyr::STREAM_END) break;
        if (code == kyr::FRAME_END) {
            ends.push_back({next, ++frames});
        } else if (code == kyr::EMPTY_FRAMES && next - pos == 2) {
            // An operand of 3 adds 4 + EMPTY_FRAMES_EXTRA frames to the count.
            frames += 1 + stream[pos + 1] + kyr::EMPTY_FRAMES_EXTRA;
            ends.push_back({next, frames});
        }
        pos = next;
    }
    return ends;
}

// offset must not exceed stream.size(). The appended STREAM_END makes the cut a whole stream that
// the compiler and frameEnds can end on.
std::vector<std::uint8_t> cutAt(std::span<const std::uint8_t> stream, std::size_t offset) {
    std::vector<std::uint8_t> cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(offset));
    cut.push_back(kyr::STREAM_END);
    return cut;
}

std::string timeText(std::int64_t frames) {
    // Whole seconds, truncated, shown as minutes:seconds; 125 seconds gives 2:05.
    const std::int64_t seconds = frames / FRAMES_PER_SECOND;
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

std::string channelName(int channel) {
    // Indices below CHANNEL_COUNT are FM channels named from 1, so 0 gives FM 1. CHANNEL_COUNT,
    // which stands for the extension's parts, names the SSG voices.
    return channel < CHANNEL_COUNT ? "FM " + std::to_string(channel + 1) : std::string("the SSG voices");
}

}  // namespace

std::vector<std::uint8_t> streamBeginning(std::span<const std::uint8_t> stream, std::int64_t frames) {
    std::size_t offset = kyr::findStreamHeader(stream).itemsOffset;
    for (const FrameEnd& end : frameEnds(stream)) {
        // Keeps the last frame end holding no more than `frames`. With none, only the header stays
        // before STREAM_END.
        if (end.frames > frames) break;
        offset = end.offset;
    }
    return cutAt(stream, std::min(offset, stream.size()));
}

ModuleFit findModuleFit(std::span<const std::uint8_t> stream, const ModuleCompilation& failed,
                        const CompileOptions& options) {
    ModuleFit fit;
    if (failed.overflow) {
        // The codes in file order, the extension's table and voices behind the channels.
        std::vector<std::int64_t> sizes(failed.channelSizes.begin(), failed.channelSizes.end());
        if (failed.extensionBytes > 0) {
            sizes.push_back(static_cast<std::int64_t>(kyr::EXTENSION_TABLE_SIZE));
            for (const std::int32_t size : failed.voiceSizes) {
                if (size > 0) sizes.push_back(size);
            }
        }
        // An overflow in the extension's parts, past the channels, is reported from the SSG voices
        // on.
        fit.firstChannelBeyond = std::min(failed.overflow->channel, CHANNEL_COUNT);
        std::int64_t lastStart = failed.overflow->start;
        // Adds the sizes from the overflowing part up to, but not including, the last one, giving
        // where the last part starts. With six channel sizes and an overflow in channel 4 at S,
        // only sizes[4] is added, so lastStart is where channel 5 begins.
        for (std::size_t part = static_cast<std::size_t>(failed.overflow->channel); part + 1 < sizes.size(); ++part) {
            lastStart += sizes[part];
        }
        fit.lastChannelOver = lastStart - kyr::MAX_CHANNEL_OFFSET;
    }
    // The longest beginning that fits: the module grows with the frames it
    // holds, so a search over the frame ends finds it.
    const std::vector<FrameEnd> ends = frameEnds(stream);
    fit.frames = ends.empty() ? 0 : ends.back().frames;
    // Invariant: a beginning of `fits` frame ends compiles (0 is taken as given) and one of
    // `fails` does not (ends.size() + 1 lies past the stream). So the whole stream, ends.size(),
    // can still be probed. With 10 ends, the first probe compiles the first 5.
    std::size_t fits = 0, fails = ends.size() + 1;  // counts of frame ends kept
    while (fails - fits > 1) {
        const std::size_t middle = fits + (fails - fits) / 2;
        const auto beginning = cutAt(stream, ends[middle - 1].offset);
        if (compileModule(beginning, options).ok()) fits = middle;
        else fails = middle;
    }
    fit.fittingFrames = fits == 0 ? 0 : ends[fits - 1].frames;
    // Only tried when the caller did not already ask for best. Otherwise bestFits stays empty and
    // the message says nothing of --best.
    if (!options.best) {
        CompileOptions bestOptions = options;
        bestOptions.best = true;
        const auto best = compileModule(stream, bestOptions);
        fit.bestFits = best.ok();
        if (best.ok()) fit.bestModuleBytes = static_cast<std::int64_t>(best.module.size());
    }
    // Only an extended module gets the FM-only retry. moduleFitText takes fmOnlyFits being set as
    // the sign of an extension.
    if (failed.extensionBytes > 0) {
        CompileOptions fmOnly = options;
        fmOnly.ssg = false;
        fmOnly.channel3Modes = {};
        const auto plain = compileModule(stream, fmOnly);
        fit.fmOnlyFits = plain.ok();
        if (plain.ok()) fit.fmOnlyModuleBytes = static_cast<std::int64_t>(plain.module.size());
    }
    return fit;
}

std::string moduleFitText(const ModuleFit& fit) {
    // The last part: FM 6, or the voices behind it in an extended module.
    const int last = fit.fmOnlyFits ? CHANNEL_COUNT : CHANNEL_COUNT - 1;
    std::string channels = channelName(fit.firstChannelBeyond);
    // A single name when the overflow starts at the last part itself.
    if (fit.firstChannelBeyond < last) channels += " to " + channelName(last);
    // A negative overshoot is shown as 0 bytes.
    std::string text = channels + " would start beyond the 16-bit offsets' reach (" +
                       kyr::groupDigits(kyr::MAX_CHANNEL_OFFSET) + "), " + channelName(last) + " by " +
                       kyr::groupDigits(static_cast<std::uint64_t>(std::max<std::int64_t>(fit.lastChannelOver, 0))) +
                       " bytes; the first " + timeText(fit.fittingFrames) + " (frame " +
                       kyr::groupDigits(static_cast<std::uint64_t>(fit.fittingFrames)) + ") of the song's " +
                       timeText(fit.frames) + " fit";
    if (fit.bestFits) {
        text += *fit.bestFits ? "; --best makes the whole song fit (" +
                                    kyr::groupDigits(static_cast<std::uint64_t>(*fit.bestModuleBytes)) + " bytes)"
                              : "; --best does not make it fit either";
    }
    if (fit.fmOnlyFits) {
        text += *fit.fmOnlyFits ? "; --fm-only (no SSG voices) makes it fit (" +
                                      kyr::groupDigits(static_cast<std::uint64_t>(*fit.fmOnlyModuleBytes)) + " bytes)"
                                : "; --fm-only does not make it fit either";
    }
    return text;
}

}  // namespace kyrpak
