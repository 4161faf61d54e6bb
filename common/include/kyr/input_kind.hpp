// What kind of file a program was given, told by its content.  What each
// program takes, and the message that refuses another kind: input_refusal.hpp.
//
//   kind          recognised by
//   gymLog        "GYMX" at offset 0; or a GYM command at byte 256 (the first
//                 256 bytes are header space) behind zeros; or, behind other
//                 bytes, 16 GYM commands from byte 256 where the file is no
//                 clean stream, or one where it is no stream at all; kyrconv
//                 converts up to the first unknown command
//   rawGymLog     GYM commands from byte 0 through all of the first 256 bytes,
//                 with writes among them (vgm2gym --raw); kyrconv would skip
//                 or misread them
//   vgm           "Vgm " at offset 0
//   gzip          1F 8B at offset 0 (a VGZ, most likely)
//   module        "KYRpak1.12" at offset 0 (module_format.hpp)
//   kyrStream     "KYRD" at offset 0 (stream_format.hpp); or items from
//                 offset 0 that end frames, with at most one invalid code
//                 byte in 16 items (and one more)
//   empty         no bytes
//   unknown       none of these
//
// Signatures are tested first, then the GYM readings and the stream reading.
// Real files fit one kind only; where made-up bytes fit two, this order and
// the cleaner reading decide.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace kyr {

enum class InputKind { empty, gymLog, rawGymLog, vgm, gzip, kyrStream, module, unknown };

// The first bytes of the two formats the format tools read: the only facts of
// them this library holds (vgm_format.hpp and gzip.cpp use these).
inline constexpr std::array<std::uint8_t, 4> VGM_SIGNATURE = {'V', 'g', 'm', ' '};
inline constexpr std::array<std::uint8_t, 2> GZIP_SIGNATURE = {0x1F, 0x8B};

// Never reads outside `file`; one linear walk at most.
InputKind detectInputKind(std::span<const std::uint8_t> file);

// "a VGM file", "a KYR stream", ...
std::string_view inputKindName(InputKind kind);

}  // namespace kyr
