// What the key register writes of one frame make of one channel's key events
// in a module.  A module frame carries at most a key-off or a key-on per
// channel, and its key-on restarts the note (it keys off first), so both the
// compiler and the replay check read a frame's key writes through this rule.
//
// The frame's event is the chip's: a frame whose last key write leaves the
// channel's operators all off gives a key-off, whatever it keyed on before
// (the chip ends such a frame silent; a key-on there would hold a note the
// song never plays).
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
    dropped,             // no key event: the module has none for some operators (the default)
    keyedOn,             // a key-on of all four operators (--partial-keys on)
    keyedOnFromSilence,  // a key-on when it starts a note on a channel whose operators
                         // are all off, dropped on a sounding note (--partial-keys auto)
};

// "off", "on" or "auto", as the command lines take it.
std::optional<PartialKeys> parsePartialKeys(std::string_view text);
// The command-line word of a rule.
std::string_view partialKeysWord(PartialKeys rule);

struct KeyRules {
    PartialKeys partialKeys = PartialKeys::dropped;
    // A frame whose key writes are all full key-ons of a channel whose four
    // operators are keyed on already: the chip leaves the sounding note
    // alone, the module's key-on restarts it.  false (--no-rekey) writes no
    // event for it.
    bool rekeySounding = true;
};

// What one key write is, by its mask and the operators keyed on before it.
enum class KeyWrite {
    full,                // all four operators on, or all off
    partialStartsNote,   // some operators on, none on before: a note starts
    partialOnSounding,   // some operators on or off while others sound
};

// One channel's key events through a stream, frame by frame.
class ChannelKeys {
public:
    explicit ChannelKeys(KeyRules rules) : rules_(rules) {}

    // A write to the key register addressed to this channel.
    KeyWrite write(std::uint8_t value) {
        const int mask = keyMask(value);
        const bool silentBefore = operatorsOn_ == KEY_OFF_MASK;
        if (mask != operatorsOn_ || mask != KEY_ON_MASK) frameChangesOperators_ = true;
        operatorsOn_ = mask;
        if (mask == KEY_OFF_MASK) {
            keyOff_ = true;
            return KeyWrite::full;
        }
        if (mask == KEY_ON_MASK) {
            keyOn_ = fullKeyOn_ = true;
            return KeyWrite::full;
        }
        partialStart_ = partialStart_ || silentBefore;
        if (rules_.partialKeys == PartialKeys::keyedOn ||
            (rules_.partialKeys == PartialKeys::keyedOnFromSilence && silentBefore)) {
            keyOn_ = true;
        }
        return silentBefore ? KeyWrite::partialStartsNote : KeyWrite::partialOnSounding;
    }

    struct FrameEvents {
        bool keyOff = false;
        bool keyOn = false;
        bool soundingRekey = false;    // only key-ons of a channel keyed on in full already (written or not)
        bool cancelledKeyOn = false;   // a key-on that the frame's last key write, a key-off, undoes
        // A note started by partial masks alone: no full key-on in the frame,
        // and operators still on at its end (a key-on only by --partial-keys on or auto).
        bool partialNoteStart = false;
    };

    // The frame's events, and the channel's state for the next frame.
    FrameEvents endFrame() {
        FrameEvents events{keyOff_, keyOn_, keyOn_ && !frameChangesOperators_, false,
                           partialStart_ && !fullKeyOn_ && operatorsOn_ != KEY_OFF_MASK};
        if (events.keyOn && operatorsOn_ == KEY_OFF_MASK) {
            events.keyOn = false;
            events.cancelledKeyOn = true;
        }
        if (events.soundingRekey && !rules_.rekeySounding) events.keyOn = false;
        keyOff_ = keyOn_ = frameChangesOperators_ = fullKeyOn_ = partialStart_ = false;
        return events;
    }

    // The operator mask as the chip has it after the last key write.
    int operatorsOn() const { return operatorsOn_; }

private:
    KeyRules rules_;
    bool keyOff_ = false;
    bool keyOn_ = false;
    bool frameChangesOperators_ = false;  // a key write of the frame other than all on over all on
    bool fullKeyOn_ = false;              // a key write of the frame for all four operators on
    bool partialStart_ = false;           // a partial mask of the frame on a channel with all operators off
    int operatorsOn_ = KEY_OFF_MASK;      // as the chip has them after the last key write
};

}  // namespace kyr
