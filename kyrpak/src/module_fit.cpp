#include "kyrpak/module_fit.hpp"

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
            frames += 1 + stream[pos + 1] + kyr::EMPTY_FRAMES_EXTRA;
            ends.push_back({next, frames});
        }
        pos = next;
    }
    return ends;
}

std::vector<std::uint8_t> cutAt(std::span<const std::uint8_t> stream, std::size_t offset) {
    std::vector<std::uint8_t> cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(offset));
    cut.push_back(kyr::STREAM_END);
    return cut;
}

std::string timeText(std::int64_t frames) {
    const std::int64_t seconds = frames / FRAMES_PER_SECOND;
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

std::string channelName(int channel) { return "FM " + std::to_string(channel + 1); }

}  // namespace

std::vector<std::uint8_t> streamBeginning(std::span<const std::uint8_t> stream, std::int64_t frames) {
    std::size_t offset = kyr::findStreamHeader(stream).itemsOffset;
    for (const FrameEnd& end : frameEnds(stream)) {
        if (end.frames > frames) break;
        offset = end.offset;
    }
    return cutAt(stream, std::min(offset, stream.size()));
}

ModuleFit findModuleFit(std::span<const std::uint8_t> stream, const ModuleCompilation& failed,
                        const CompileOptions& options) {
    ModuleFit fit;
    if (failed.overflow) {
        fit.firstChannelBeyond = failed.overflow->channel;
        std::int64_t lastStart = failed.overflow->start;
        for (int channel = failed.overflow->channel; channel < CHANNEL_COUNT - 1; ++channel) {
            lastStart += failed.channelSizes[static_cast<std::size_t>(channel)];
        }
        fit.lastChannelOver = lastStart - kyr::MAX_CHANNEL_OFFSET;
    }
    // The longest beginning that fits: the module grows with the frames it
    // holds, so a search over the frame ends finds it.
    const std::vector<FrameEnd> ends = frameEnds(stream);
    fit.frames = ends.empty() ? 0 : ends.back().frames;
    std::size_t fits = 0, fails = ends.size() + 1;  // counts of frame ends kept
    while (fails - fits > 1) {
        const std::size_t middle = fits + (fails - fits) / 2;
        const auto beginning = cutAt(stream, ends[middle - 1].offset);
        if (compileModule(beginning, options).ok()) fits = middle;
        else fails = middle;
    }
    fit.fittingFrames = fits == 0 ? 0 : ends[fits - 1].frames;
    if (!options.best) {
        const auto best = compileModule(stream, {.best = true, .keyRules = options.keyRules});
        fit.bestFits = best.ok();
        if (best.ok()) fit.bestModuleBytes = static_cast<std::int64_t>(best.module.size());
    }
    return fit;
}

std::string moduleFitText(const ModuleFit& fit) {
    std::string channels = channelName(fit.firstChannelBeyond);
    if (fit.firstChannelBeyond < CHANNEL_COUNT - 1) channels += " to " + channelName(CHANNEL_COUNT - 1);
    std::string text = channels + " would start beyond the 16-bit offsets' reach (" +
                       kyr::groupDigits(kyr::MAX_CHANNEL_OFFSET) + "), " + channelName(CHANNEL_COUNT - 1) + " by " +
                       kyr::groupDigits(static_cast<std::uint64_t>(std::max<std::int64_t>(fit.lastChannelOver, 0))) +
                       " bytes; the first " + timeText(fit.fittingFrames) + " (frame " +
                       kyr::groupDigits(static_cast<std::uint64_t>(fit.fittingFrames)) + ") of the song's " +
                       timeText(fit.frames) + " fit";
    if (fit.bestFits) {
        text += *fit.bestFits ? "; --best makes the whole song fit (" +
                                    kyr::groupDigits(static_cast<std::uint64_t>(*fit.bestModuleBytes)) + " bytes)"
                              : "; --best does not make it fit either";
    }
    return text;
}

}  // namespace kyrpak
