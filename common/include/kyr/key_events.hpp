// What the key register writes of one frame make of one channel's key events
// in a module.  A module frame carries at most a key-off or a key-on per
// channel, and its key-on restarts the note (it keys off first), so both the
// compiler and the replay check read a frame's key writes through this rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "kyr/ym_registers.hpp"

namespace kyr {

// A key write whose operator mask is neither all off nor all on.
enum class PartialKeys {
    dropped,  // no key event: the module has none for some operators (the default)
    keyedOn,  // a key-on of all four operators (--partial-keys on)
};

// "on" or "off", as the command lines take it.
std::optional<PartialKeys> parsePartialKeys(std::string_view text);

struct KeyRules {
    PartialKeys partialKeys = PartialKeys::dropped;
    // A key-on for a channel whose last key event was a key-on, in a frame
    // without a key-off: the chip leaves the sounding note alone, the
    // module's key-on restarts it.  false (--no-rekey) writes no event.
    bool rekeySounding = true;

    bool isDefault() const { return partialKeys == PartialKeys::dropped && rekeySounding; }
};

// One channel's key events through a stream, frame by frame.
class ChannelKeys {
public:
    explicit ChannelKeys(KeyRules rules) : rules_(rules) {}

    // A write to the key register addressed to this channel; returns true for
    // a partial mask.
    bool write(std::uint8_t value) {
        const int mask = keyMask(value);
        if (mask == KEY_OFF_MASK) {
            keyOff_ = true;
            return false;
        }
        if (mask == KEY_ON_MASK || rules_.partialKeys == PartialKeys::keyedOn) keyOn_ = true;
        return mask != KEY_ON_MASK;
    }

    struct FrameEvents {
        bool keyOff = false;
        bool keyOn = false;
        bool soundingRekey = false;  // a key-on, without a key-off, of a sounding channel (written or not)
    };

    // The frame's events, and the channel's state for the next frame.
    FrameEvents endFrame() {
        FrameEvents events{keyOff_, keyOn_, keyOn_ && !keyOff_ && sounding_};
        if (events.soundingRekey && !rules_.rekeySounding) events.keyOn = false;
        if (events.keyOn) {
            sounding_ = true;
        } else if (events.keyOff) {
            sounding_ = false;
        }
        keyOff_ = keyOn_ = false;
        return events;
    }

private:
    KeyRules rules_;
    bool keyOff_ = false;
    bool keyOn_ = false;
    bool sounding_ = false;  // the last key event was a key-on
};

}  // namespace kyr
