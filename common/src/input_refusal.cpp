/*
 * Decides whether a program takes the kind of file it was given and, when it does not, builds a
 * message naming what the file is. Kinds and expectations are placed as stages on one line: 0 for
 * VGM, 1 for GYM, 2 for a stream and 3 for a module. A file behind the program's stage is told
 * which converters lie between. A file at or past that stage is told which programs take it.
 */
#include "kyr/input_refusal.hpp"

namespace kyr {

namespace {

// Where a kind stands on the road VGM -> GYM -> stream -> module.
int stage(InputKind kind) {
    // Empty and unknown inputs have no stage and give -1. refusalMessage returns for both before
    // it compares stages.
    switch (kind) {
        case InputKind::vgm:
        case InputKind::gzip: return 0;
        case InputKind::gymLog:
        case InputKind::rawGymLog: return 1;
        case InputKind::kyrStream: return 2;
        case InputKind::module: return 3;
        case InputKind::empty:
        case InputKind::unknown: break;
    }
    return -1;
}

int stage(Expected expected) {
    switch (expected) {
        case Expected::vgm: return 0;
        case Expected::gymLog: return 1;
        case Expected::kyrStream:
        // Stream-or-module sits at the stream's stage, the earlier of the two kinds it accepts.
        case Expected::streamOrModule: return 2;
        case Expected::module: return 3;
    }
    return -1;
}

std::string_view expectedName(Expected expected) {
    switch (expected) {
        case Expected::gymLog: return "a GYM log";
        case Expected::vgm: return "a VGM file";
        case Expected::kyrStream: return "a KYR stream";
        case Expected::streamOrModule: return "a KYR stream or a module";
        case Expected::module: return "a module";
    }
    return "";
}

// The programs that carry a file from one stage of the road to a later one.
std::string programsBetween(int from, int to) {
    // Entry s carries a file from stage s to stage s+1, so from must be at least 0 and to at most
    // 3. For example, from 0 to 3 gives "vgm2gym, kyrconv and kyrpak", and from 1 to 2 gives
    // "kyrconv".
    static constexpr std::string_view STEP_PROGRAMS[] = {"vgm2gym", "kyrconv", "kyrpak"};
    std::string text;
    for (int s = from; s < to; ++s) {
        if (s > from) text += s + 1 == to ? " and " : ", ";
        text += STEP_PROGRAMS[s];
    }
    return text;
}

// What takes a kind further (or lists it), for a program that comes too early.
std::string_view takers(InputKind kind) {
    switch (kind) {
        case InputKind::gymLog: return "kyrconv converts it to a KYR stream";
        case InputKind::kyrStream: return "kyrpak compiles it into a module, kyr2vgm makes a VGM of it";
        case InputKind::module: return "kyrdump module lists it, kyr2vgm makes a VGM of it";
        // Other kinds get no text.
        default: return "";
    }
}

}  // namespace

bool accepts(Expected expected, InputKind kind) {
    switch (expected) {
        case Expected::gymLog: return kind == InputKind::gymLog;
        case Expected::vgm: return kind == InputKind::vgm || kind == InputKind::gzip;
        case Expected::kyrStream: return kind == InputKind::kyrStream;
        case Expected::streamOrModule: return kind == InputKind::kyrStream || kind == InputKind::module;
        case Expected::module: return kind == InputKind::module;
    }
    return false;
}

std::string refusalMessage(std::string_view name, InputKind kind, Expected expected) {
    std::string text(name);
    // A headerless log given where a GYM log is wanted is wrong only in its layout, so it gets
    // advice about the header instead of a stage comparison.
    if (kind == InputKind::rawGymLog && expected == Expected::gymLog) {
        return text + " is " + std::string(inputKindName(kind)) +
               ": kyrconv reads commands from byte 256 on, behind the header; make the GYM with vgm2gym "
               "without --raw";
    }
    if (kind == InputKind::unknown) {
        return text + " is not " + std::string(expectedName(expected)) + ": its bytes fit " +
               std::string(inputKindName(kind));
    }
    text += " is " + std::string(inputKindName(kind)) + ", not " + std::string(expectedName(expected));
    if (kind == InputKind::empty) return text;
    if (kind == InputKind::rawGymLog) {
        text += ": make the GYM with vgm2gym without --raw";
        // For example, a headerless log where a module is expected ends with ": make the GYM with
        // vgm2gym without --raw, then convert it with kyrconv and kyrpak".
        if (stage(expected) > stage(kind)) {
            text += ", then convert it with " + programsBetween(stage(kind), stage(expected));
        }
        return text;
    }
    // For example, a VGM file where a stream is expected goes from stage 0 to stage 2 and gives
    // "convert it with vgm2gym and kyrconv first".
    if (stage(kind) < stage(expected)) {
        return text + ": convert it with " + programsBetween(stage(kind), stage(expected)) + " first";
    }
    // Reached when the file is at or past the expected stage: the text names what takes it further
    // instead.
    return text + ": " + std::string(takers(kind));
}

}  // namespace kyr
