// What a file holds, by its first bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kyrbuild {

enum class SongKind { vgm, vgz, gym, rawGym, stream, module, unknown };

SongKind detectSongKind(std::span<const std::uint8_t> bytes);
std::string_view songKindName(SongKind kind);

}  // namespace kyrbuild
