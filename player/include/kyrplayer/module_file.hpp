// A module file as a player sees it: signature, offset table, header
// strings, and the six channel codes found through the offsets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kyr/module_format.hpp"

namespace kyrplayer {

struct ModuleFile {
    std::span<const std::uint8_t> bytes;
    std::array<std::uint16_t, kyr::CHANNEL_COUNT> offsets{};
    std::array<std::uint16_t, kyr::CHANNEL_COUNT> reserved{};
    std::size_t headerStringBytes = 0;      // the header-string area, terminators included
    std::vector<std::string> headerStrings; // without terminators
    // Bytes of each channel code up to and including its end mark, or -1
    // when the walk from its offset finds none.
    std::array<std::int64_t, kyr::CHANNEL_COUNT> codeSizes{};
    // The extension (kyr/module_format.hpp): absent in a module of six
    // channels only; a broken one is a note, and its voices are not read.
    kyr::ExtensionTable extension;
    std::array<std::int64_t, kyr::VOICE_SLOTS> voiceCodeSizes{};  // as codeSizes; -1 also for no voice
    std::vector<std::string> errors;  // what keeps a player from replaying it
    std::vector<std::string> notes;   // layout oddities a player does not mind

    bool ok() const { return errors.empty(); }
    std::span<const std::uint8_t> headerStringArea() const;
    // The bytes from the channel's offset to the end of the file: a player
    // knows only where a channel code starts, and reads it to its end mark.
    std::span<const std::uint8_t> channelCode(int channel) const;
    bool hasVoice(int voice) const {
        return extension.present() && extension.voiceOffsets[static_cast<std::size_t>(voice)] != 0;
    }
    // From the voice's offset to the end of the file; empty without the voice.
    std::span<const std::uint8_t> voiceCode(int voice) const;
};

// Reads what it can even from a malformed module; `errors` says what is wrong.
ModuleFile readModule(std::span<const std::uint8_t> file);

}  // namespace kyrplayer
