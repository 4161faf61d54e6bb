// Checking that a module replays to the KYR stream it was compiled from.
//
// For every channel the stream gives, module frame by module frame, the key
// events, loop marks and the channel's register values that the compiler's
// frame timing (docs/DESIGN.md, "Frame timing of the compiler") puts there.
// Register values are compared as the chip holds them after each frame, so
// the order and repetition of writes within a frame do not matter.  Each
// frame also checks the channel's key state: where the stream's key writes
// leave all four operators on or all off, the module's key events must
// leave the channel keyed on or off; this reads the writes as the chip does,
// not through the key rules that the compiler and the event check share.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kyr/key_events.hpp"
#include "kyr/ssg_voice.hpp"
#include "kyr/ym_registers.hpp"

namespace kyrplayer {

struct Difference {
    int channel = 0;
    std::int64_t frame = 0;  // module frame
    std::string item;        // "key state", "key event", "register $A4", "loop mark", "frames"
    std::string expected;
    std::string found;
    std::string note;        // why the compiler may have put it elsewhere, when known
    int voice = -1;          // a voice's difference (kyr/ssg_voice.hpp): its slot, and `channel` unused
};

struct ChannelCheck {
    std::int64_t frames = 0;      // module frames replayed
    int loopMarks = 0;
    std::optional<Difference> difference;
    std::optional<std::string> error;  // malformed channel code
};

struct VerifyReport {
    std::vector<std::string> errors;  // malformed module, header strings that differ
    std::vector<std::string> notes;
    std::int64_t streamFrames = 0;
    bool channelsChecked = false;  // false when the module is too broken to replay
    std::array<ChannelCheck, kyr::CHANNEL_COUNT> channels{};
    // An extended module's voices, each against the stream's SSG writes as
    // the chip holds them (its word: period and level), frame by frame; a
    // module without extension has none to check.
    bool voicesChecked = false;
    std::array<bool, kyr::VOICE_SLOTS> voicePresent{};
    std::array<ChannelCheck, kyr::VOICE_SLOTS> voices{};

    bool ok() const;
    // The first thing that fails: a module error, else the first channel's
    // error or difference; empty when everything matches.
    std::string firstProblem() const;
};

std::string formatDifference(const Difference& difference);

// `keyRules`: the rules the module was compiled with (kyrpak --partial-keys, --no-rekey).
VerifyReport verifyModule(std::span<const std::uint8_t> module, std::span<const std::uint8_t> stream,
                          kyr::KeyRules keyRules = {});

}  // namespace kyrplayer
