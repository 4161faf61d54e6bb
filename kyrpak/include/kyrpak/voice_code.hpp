// The SSG voices of an extended module: each voice's pass 1 writes its word
// changes as channel code (kyr/ssg_voice.hpp), then the channel passes
// compress it as they compress an FM channel's code (slides, repeat blocks,
// references, or --best's parse).
#pragma once

#include <array>
#include <span>

#include "kyr/bytes.hpp"
#include "kyr/ssg_voice.hpp"

namespace kyrpak {

using kyr::Bytes;

// Pass 1 of a voice: its uncompressed code, at the FM channels' frames.
Bytes compileVoiceEvents(const kyr::SsgTrack& track, int voice);

// The final code of every voice slot the stream plays (empty for the others),
// through the channel passes; `best` as kyrpak --best.
std::array<Bytes, kyr::VOICE_SLOTS> compileVoices(std::span<const std::uint8_t> items, bool best);

}  // namespace kyrpak
