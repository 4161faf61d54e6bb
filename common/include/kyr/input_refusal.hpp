// What each program takes, and the message that refuses another kind of
// file, naming the program that takes it.
#pragma once

#include <string>
#include <string_view>

#include "kyr/input_kind.hpp"

namespace kyr {

// What a program takes.
enum class Expected {
    gymLog,          // kyrconv
    vgm,             // vgm2gym: a VGM, plain or gzip-compressed
    kyrStream,       // kyrpak, kyrtag, kyrdump stream
    streamOrModule,  // kyr2vgm
    module,          // kyrdump module
};

bool accepts(Expected expected, InputKind kind);

// Why `name` is refused and which program takes it, e.g.
// "sonic.vgm is a VGM file, not a GYM log: convert it with vgm2gym first".
std::string refusalMessage(std::string_view name, InputKind kind, Expected expected);

}  // namespace kyr
