// Key-ons at the loop: what a stream's loop does to notes held across it.
#pragma once

#include <cstdint>
#include <span>

#include "kyr/key_events.hpp"
#include "kyrpak/statistics.hpp"

namespace kyrbuild {

// The channels whose first key event from the loop frame on (the stream
// frame of the last loop point, or frame 0) is a key-on of a channel that
// the song's last frame leaves keyed on in full: when the module goes round,
// it strikes again a note the song holds across the loop point, as it does
// for the sounding re-keys inside the song. Counted once per channel, at
// that key-on's stream frame; a key-on that is a sounding re-key in the
// song's first pass already is counted there (kyrpak's statistics), not here.
// Under --no-rekey (`rules.rekeySounding` false) such a key-on stays in the
// module: the song's first pass needs it, and the module's loop replays the
// same ops.
kyrpak::ChannelTally loopRekeys(std::span<const std::uint8_t> stream, kyr::KeyRules rules);

}  // namespace kyrbuild
