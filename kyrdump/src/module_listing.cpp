// kyrdump module: the module header, then a disassembly of every channel
// code as a player walks it, from its offset to its end mark.
#include <string>
#include <vector>

#include "kyr/bytes.hpp"
#include "kyr/channel_code.hpp"
#include "kyr/channel_walk.hpp"
#include "kyr/module_format.hpp"
#include "kyr/ssg_voice.hpp"
#include "kyr/ym_registers.hpp"
#include "kyrdump/dump.hpp"
#include "kyrplayer/module_file.hpp"
#include "text.hpp"

namespace kyrdump {

namespace {

using kyr::Op;
using kyr::OpKind;

// Column layout of each op line: the position right-aligned in 6 characters, two spaces, then the
// op's bytes padded to 14.
constexpr std::size_t POSITION_WIDTH = 6;
constexpr std::size_t BYTES_WIDTH = 14;  // five bytes; longer ops push the name right

// Pads only. Text already at or over the width is returned whole, so a wide field pushes the rest
// of the line right instead of being cut.
std::string padLeft(std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

std::string padRight(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// Gives slide steps an explicit sign: 3 becomes "+3", -3 keeps the minus from to_string as "-3",
// and 0 stays "0".
std::string signedStep(int step) {
    std::string text = step > 0 ? "+" : "";
    text += std::to_string(step);
    return text;
}

// A voice's frame op holds its word only (kyr/ssg_voice.hpp).
std::string voiceOperands(std::span<const std::uint8_t> code, const Op& op, int voice, std::string& problems) {
    // Key flags or register pairs on a voice's frame op are marked "!!". The word is still decoded
    // below when the op has one.
    if (op.keyOff || op.keyOn || op.pairs > 0) problems += " !! a voice's frame op carries only its word";
    // Without a word there is nothing to decode. A bare op prints "(no change)", while one that
    // carried only the refused parts prints nothing after its name, since the mark already says
    // what it held.
    if (!op.frequency) return op.keyOff || op.keyOn || op.pairs > 0 ? "" : "(no change)";
    // The word is the two bytes after the op byte, high byte first; period and level are both
    // derived from it for the given voice.
    const auto word = static_cast<std::uint16_t>(code[op.position + 1] << 8 | code[op.position + 2]);
    return "period " + std::to_string(kyr::wordPeriod(voice, word)) + " level " + std::to_string(kyr::wordLevel(voice, word));
}

// A pair for a register of another channel is noted with "??": the players'
// checks accept it (the players write it, a register below 0x30 excepted),
// so it is no "!!", which marks only what the checks refuse.
std::string frameOperands(std::span<const std::uint8_t> code, const Op& op, int chan, std::string& notes) {
    std::vector<std::string> parts;
    // When keyOn is set the op is shown as "key-off key-on" whether or not keyOff is also set;
    // keyOff on its own shows "key-off".
    if (op.keyOn) {
        parts.emplace_back("key-off key-on");
    } else if (op.keyOff) {
        parts.emplace_back("key-off");
    }
    // Operands begin right after the op byte. First come the two frequency bytes, high then low,
    // if the op has them. Then come op.pairs register/value pairs, two bytes each.
    std::size_t pos = op.position + 1;
    if (op.frequency) {
        // The frequency registers are not stored in the op: they are the high and low base
        // registers plus the channel's index within its chip, so chan 2 gives
        // FREQUENCY_HIGH_BASE+2 and FREQUENCY_LOW_BASE+2.
        parts.push_back(kyr::hexByte(kyr::FREQUENCY_HIGH_BASE + chan) + "=" + kyr::hexByte(code[pos]) + " " +
                        kyr::hexByte(kyr::FREQUENCY_LOW_BASE + chan) + "=" + kyr::hexByte(code[pos + 1]));
        pos += 2;
    }
    for (int i = 0; i < op.pairs; ++i, pos += 2) {
        parts.push_back(kyr::hexByte(code[pos]) + "=" + kyr::hexByte(code[pos + 1]));
        // A foreign register goes to notes, not problems, so it never turns the module listing's
        // status into EXIT_MISMATCH.
        if (!kyr::isPairRegister(code[pos], chan)) {
            notes += " ?? register " + kyr::hexByte(code[pos]) + " is not a register of this channel";
        }
    }
    if (parts.empty()) return "(no change)";
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : " ") + part;
    return text;
}

// Shows a reference's or repeat block's target as an absolute position plus its distance back from
// the op; an op at 40 with target 12 prints "-> 12 (28 back)". Faults reported by checkTarget are
// appended to problems as "!!" marks.
std::string targetText(std::span<const std::uint8_t> code, const Op& op, const kyr::CodeScan& scan,
                       std::string& problems) {
    // Worked in int64, so a target at or after the op gives a zero or negative distance instead of
    // wrapping around.
    const std::int64_t distance = static_cast<std::int64_t>(op.position) - op.target;
    std::string text = "-> " + std::to_string(op.target) + " (" + std::to_string(distance) + " back)";
    const kyr::ExpandError error = kyr::checkTarget(code, scan, op);
    if (error == kyr::ExpandError::targetOutOfRange) {
        problems += op.target < 0 ? " !! target lies before the start of the code" : " !! target does not lie before the op";
    } else if (error == kyr::ExpandError::targetInsideOp) {
        problems += " !! target lies inside an op";
    } else {
        // A repeat block may reach one, but its run then starts with a block
        // inside a run, which the replay refuses.
        const Op target = kyr::decodeOp(code, static_cast<std::size_t>(op.target));
        // A repeat block pointing at another repeat block is marked, and so is any target for
        // which checkTarget reports nestingTooDeep. The mark names the target's op kind.
        const bool nested = error == kyr::ExpandError::nestingTooDeep ||
                            (op.kind == OpKind::repeatBlock && target.kind == OpKind::repeatBlock);
        if (nested) problems += " !! target is a " + std::string(kyr::opName(target.kind));
    }
    return text;
}

// Returns whether anything was marked "!!".  `voice` >= 0: a voice code.
bool disassemble(std::span<const std::uint8_t> code, int channel, std::ostream& out, int voice = -1) {
    // The channel's index within its chip: channels of both chips share the same register numbers
    // for their frame operands.
    const int chan = channel % kyr::CHANNELS_PER_CHIP;
    // Scanned once for the whole code; every reference and repeat block is checked by targetText
    // against this same scan.
    const kyr::CodeScan scan = kyr::scanCode(code);
    std::size_t pos = 0;
    bool marked = false;
    while (pos < code.size()) {
        const Op op = kyr::decodeOp(code, pos);
        // A cut-off op claims everything left in the code, so it is printed with all remaining
        // bytes and the loop ends after it.
        const std::size_t end = op.complete ? pos + static_cast<std::size_t>(op.length) : code.size();
        std::string problems;
        std::string notes;
        std::string text(kyr::opName(op.kind));
        if (!op.complete) {
            problems += " !! cut off by the end of the file";
        } else {
            switch (op.kind) {
                case OpKind::frame:
                    text += ' ';
                    text += voice >= 0 ? voiceOperands(code, op, voice, problems) : frameOperands(code, op, chan, notes);
                    break;
                case OpKind::slide:
                    text += ' ';
                    text += signedStep(op.step);
                    break;
                case OpKind::wait:
                    text += ' ';
                    text += std::to_string(op.waitFrames);
                    break;
                case OpKind::shortReference:
                case OpKind::longReference:
                    text += ' ';
                    text += targetText(code, op, scan, problems);
                    break;
                case OpKind::repeatBlock:
                    text += ' ';
                    text += plural(op.count, "op", "ops") + " " + targetText(code, op, scan, problems);
                    if (op.count == 0) problems += " !! repeats no op";
                    break;
                case OpKind::loopMark:
                case OpKind::endMark:
                    break;
            }
        }
        // Exactly the op's own bytes, or all remaining bytes for a cut-off op.
        const std::string bytes = hexBytes(code.subspan(pos, end - pos));
        out << padLeft(std::to_string(pos), POSITION_WIDTH) << "  " << padRight(bytes, BYTES_WIDTH) << "  " << text
            << notes << problems << "\n";
        marked = marked || !problems.empty();
        pos = end;
        // The listing stops at the first complete end mark, and bytes after it are not
        // disassembled.
        if (op.kind == OpKind::endMark && op.complete) {
            // What the marks above do not show, the walk the checks use finds
            // (a repeat block inside a repeat block's run, ...).
            const kyr::Expansion walk = kyr::expandChannelCode(code);
            // The full expansion is consulted only when no line was marked, so a code that already
            // shows a "!!" does not get a second report of the same fault.
            if (!marked && !walk.ok()) {
                out << "!! the code does not replay: " << kyr::expandErrorMessage(walk.error) << "\n";
                marked = true;
            }
            return marked;
        }
    }
    // Running out of bytes without a complete end mark is always reported as marked.
    out << "!! no end mark before the end of the file\n";
    return true;
}

}  // namespace

// Prints the header fields found by readModule, then disassembles every channel code and every
// voice code that is present. Any reader error, or any "!!" from a disassembly, makes the result
// EXIT_MISMATCH; notes never do.
int listModule(std::span<const std::uint8_t> file, const std::string& name, std::ostream& out) {
    const kyrplayer::ModuleFile m = kyrplayer::readModule(file);
    out << "module: " << name << ", " << plural(static_cast<std::int64_t>(file.size()), "byte", "bytes") << "\n";
    bool marked = !m.errors.empty();
    // Shorter than the fixed header, there are no offsets or strings to show, only the reader's
    // errors.
    if (file.size() < kyr::MODULE_FIXED_HEADER) {
        for (const std::string& e : m.errors) out << "!! " << e << "\n";
        return marked ? EXIT_MISMATCH : EXIT_OK;
    }
    // The signature bytes are shown as they stand through quoted, so a wrong signature is visible
    // with its unprintable bytes escaped.
    const std::string signature(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(kyr::MODULE_SIGNATURE.size()));
    out << "signature: " << quoted(signature) << "\n";
    out << "offsets:";
    for (const std::uint16_t offset : m.offsets) out << " " << offset;
    out << "\nreserved:";
    for (const std::uint16_t word : m.reserved) out << " " << word;
    out << "\nheader strings: " << plural(static_cast<std::int64_t>(m.headerStringBytes), "byte", "bytes") << "\n";
    for (std::size_t i = 0; i < m.headerStrings.size(); ++i) {
        out << "string " << i + 1 << ": " << quoted(m.headerStrings[i]) << "\n";
    }
    for (int c = 0; c < kyr::CHANNEL_COUNT; ++c) {
        const auto i = static_cast<std::size_t>(c);
        out << "channel " << c << ": offset " << m.offsets[i] << ", ";
        // A negative code size means the reader found no end mark for that channel.
        if (m.codeSizes[i] >= 0) {
            out << plural(m.codeSizes[i], "byte", "bytes") << "\n";
        } else {
            out << "no end mark\n";
        }
    }
    // Voice codes exist only with the extension, and hasVoice selects which of the VOICE_SLOTS
    // slots are listed.
    if (m.extension.present()) {
        out << "extension: version " << int{kyr::EXTENSION_VERSION} << " at offset " << m.extension.position
            << ", channel-3 mode chip 0 " << kyr::hexByte(m.extension.channel3Modes[0]) << ", chip 1 "
            << kyr::hexByte(m.extension.channel3Modes[1]) << "\n";
        for (int v = 0; v < kyr::VOICE_SLOTS; ++v) {
            if (!m.hasVoice(v)) continue;
            const auto i = static_cast<std::size_t>(v);
            out << "voice " << v << " (" << kyr::voiceName(v) << "): offset " << m.extension.voiceOffsets[i] << ", ";
            if (m.voiceCodeSizes[i] >= 0) {
                out << plural(m.voiceCodeSizes[i], "byte", "bytes") << "\n";
            } else {
                out << "no end mark\n";
            }
        }
    }
    // Errors and notes follow the header summary and come before the disassembly. The errors were
    // already counted in marked above.
    for (const std::string& e : m.errors) out << "!! " << e << "\n";
    for (const std::string& n : m.notes) out << "note: " << n << "\n";

    for (int c = 0; c < kyr::CHANNEL_COUNT; ++c) {
        const auto code = m.channelCode(c);
        const std::size_t offset = m.offsets[static_cast<std::size_t>(c)];
        out << "\nchannel " << c << " (chip " << c / kyr::CHANNELS_PER_CHIP << ", channel "
            << c % kyr::CHANNELS_PER_CHIP << ") at offset " << offset << ":\n";
        // An empty code is reported as an offset outside the file; the channel counts as marked
        // and is skipped.
        if (code.empty()) {
            out << "!! offset lies outside the file\n";
            marked = true;
            continue;
        }
        if (disassemble(code, c, out)) marked = true;
    }
    for (int v = 0; v < kyr::VOICE_SLOTS; ++v) {
        if (!m.hasVoice(v)) continue;
        out << "\nvoice " << v << " (" << kyr::voiceName(v) << ") at offset "
            << m.extension.voiceOffsets[static_cast<std::size_t>(v)] << ":\n";
        // Voice codes are disassembled with channel 0. Their frame ops are decoded by voice number
        // instead, so the channel plays no part in them.
        if (disassemble(m.voiceCode(v), 0, out, v)) marked = true;
    }
    return marked ? EXIT_MISMATCH : EXIT_OK;
}

}  // namespace kyrdump
