// What the key register writes of one frame make of one channel's key events
// in a module.  A module frame carries at most a key-off or a key-on per
// channel, and its key-on restarts the note (it keys off first), so both the
// compiler and the replay check read a frame's key writes through this rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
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
    // A frame whose key writes are all full key-ons of a channel whose four
    // operators are keyed on already: the chip leaves the sounding note
    // alone, the module's key-on restarts it.  false (--no-rekey) writes no
    // event for it.
    bool rekeySounding = true;
};

// One channel's key events through a stream, frame by frame.
class ChannelKeys {
public:
    explicit ChannelKeys(KeyRules rules) : rules_(rules) {}

    // A write to the key register addressed to this channel; returns true for
    // a partial mask.
    bool write(std::uint8_t value) {
        const int mask = keyMask(value);
        if (mask != operatorsOn_ || mask != KEY_ON_MASK) frameChangesOperators_ = true;
        operatorsOn_ = mask;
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
        bool soundingRekey = false;  // only key-ons of a channel keyed on in full already (written or not)
    };

    // The frame's events, and the channel's state for the next frame.
    FrameEvents endFrame() {
        FrameEvents events{keyOff_, keyOn_, keyOn_ && !frameChangesOperators_};
        if (events.soundingRekey && !rules_.rekeySounding) events.keyOn = false;
        keyOff_ = keyOn_ = frameChangesOperators_ = false;
        return events;
    }

private:
    KeyRules rules_;
    bool keyOff_ = false;
    bool keyOn_ = false;
    bool frameChangesOperators_ = false;  // a key write of the frame other than all on over all on
    int operatorsOn_ = KEY_OFF_MASK;      // as the chip has them after the last key write
};

}  // namespace kyr
