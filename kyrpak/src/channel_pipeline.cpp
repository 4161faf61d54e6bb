/*
 * Compiles each channel through the passes in turn. These are event compilation (with the
 * latch-order pass when the channel's chip has a nonzero mode), the slide pass, and then either
 * the repeat-block and back-reference passes or, with best set, one cost-based step. Every result
 * goes through the store's keep and load calls, so the store decides where the code lives between
 * passes. Each channel prints one console line of its sizes. Statistics gather across all channels
 * and print once at the end.
 */
#include "kyrpak/channel_pipeline.hpp"

#include <string>
#include <utility>

#include "kyrpak/best_parse.hpp"
#include "kyrpak/driver.hpp"
#include "kyrpak/passes.hpp"

namespace kyrpak {

namespace {

std::string sizeText(std::size_t size) { return std::to_string(static_cast<std::int32_t>(size)); }

Bytes compileChannelCode(ChannelStore& store, int channel, const CompileOptions& options, Statistics& stats,
                         Console& console) {
    const std::span<const std::uint8_t> items = store.items(channel);
    store.openEvents(channel);
    Bytes events = compileChannelEvents(items, channel, stats, console, options.keyRules);
    if (options.channel3Modes[static_cast<std::size_t>(kyr::chipOfChannel(channel))] != 0) {
        events = latchOrderPass(events, channel);
    }
    store.keepEvents(events);
    console.print("file=" + channelFileName(channel) + ", IN size=" + sizeText(items.size()) +
                  ", OUT size=" + sizeText(events.size()));
    // Pass two works on what the store hands back, which may be its own copy rather than the moved
    // events.
    const Bytes passTwoInput = store.loadEvents(std::move(events));

    store.openCode(channel);
    Bytes slid = slidePass(passTwoInput, stats, console);
    store.keepSlid(slid);
    console.print(", " + sizeText(slid.size()));

    Bytes code;
    if (options.best) {
        // One step in place of passes 3 and 4; the line shows the sizes its
        // blocks and then its references leave.
        const std::size_t slidSize = slid.size();
        BestChannelCode chosen = bestChannelCode(store.loadCode(std::move(slid)), stats, console);
        // Shows the slid size less the block economy: 1000 slid bytes with an economy of 150 print
        // 850.
        console.print(", " + std::to_string(static_cast<std::int32_t>(slidSize) - chosen.blockEconomy));
        code = std::move(chosen.code);
    } else {
        Bytes repeated = repeatBlockPass(store.loadCode(std::move(slid)), stats, console);
        store.keepCode(repeated);
        console.print(", " + sizeText(repeated.size()));
        code = backReferencePass(store.loadCode(std::move(repeated)), stats, console);
    }
    store.keepCode(code);
    console.print(", " + sizeText(code.size()) + "\n");
    return code;
}

}  // namespace

std::array<Bytes, CHANNEL_COUNT> compileChannels(ChannelStore& store, const CompileOptions& options,
                                                 Statistics& stats, Console& console) {
    std::array<Bytes, CHANNEL_COUNT> codes;
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        codes[static_cast<std::size_t>(channel)] = compileChannelCode(store, channel, options, stats, console);
    }
    console.print(formatStatistics(stats));
    return codes;
}

}  // namespace kyrpak
