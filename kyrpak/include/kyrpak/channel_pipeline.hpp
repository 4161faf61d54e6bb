// The one pass sequence of kyrpak: for each channel 0..5 the event encoder,
// the slide pass, then the repeat-block and back-reference passes (or
// --best's parse in their place), each channel's size line built while its
// passes run, then the statistics block.  Where the code rests between the
// passes is the store's business: kyrpak's driver moves it through its
// temporary files and the block reader and writer, compileModule keeps it in
// memory.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "kyr/bytes.hpp"
#include "kyrpak/console.hpp"
#include "kyrpak/module_compiler.hpp"
#include "kyrpak/statistics.hpp"

namespace kyrpak {

using kyr::Bytes;

class ChannelStore {
public:
    virtual ~ChannelStore() = default;
    // The stream's items (behind its header) for compiling `channel`.
    virtual std::span<const std::uint8_t> items(int channel) = 0;
    // Before pass 1 runs: where its output will go.
    virtual void openEvents(int /*channel*/) {}
    // Pass 1's output kept, and read back for pass 2.
    virtual void keepEvents(const Bytes& /*events*/) {}
    virtual Bytes loadEvents(Bytes events) { return events; }
    // Before pass 2 runs: where its output will go.
    virtual void openCode(int /*channel*/) {}
    // Pass 2's output kept as the channel's code, then that of each later pass.
    virtual void keepSlid(const Bytes& /*code*/) {}
    virtual void keepCode(const Bytes& /*code*/) {}
    // The channel's code for the next pass to read; `code` is what was kept last.
    virtual Bytes loadCode(Bytes code) { return code; }
};

// The six final channel codes, in channel order.
std::array<Bytes, CHANNEL_COUNT> compileChannels(ChannelStore& store, const CompileOptions& options,
                                                 Statistics& stats, Console& console);

}  // namespace kyrpak
