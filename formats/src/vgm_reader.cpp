/*
 * Parses VGM files (the header, the optional GD3 tag and the command stream) and builds GD3 tags.
 * readVgmFile runs readVgmHeader, then readGd3 at the header's tag offset, then pulls commands
 * from a VgmCommandReader until next returns false. It copies the reader's clock, end flag and
 * error into the result. The reader keeps a running sample time and a PCM bank filled from YM2612
 * data blocks, so DAC write commands can carry their byte. Header offsets are stored relative to
 * their own field and are turned into absolute positions checked against the file size.
 */
#include "kyrformats/vgm_reader.hpp"

#include <algorithm>
#include <cstdio>

#include "bytes.hpp"
#include "kyr/bytes.hpp"
#include "kyr/ym_registers.hpp"
#include "kyrformats/text.hpp"

namespace kyrformats {

using detail::le16;
using detail::le32;

// Each field becomes UTF-16LE followed by a two-byte zero. The tag is the magic, the version, the
// text length in bytes, then the text.
std::vector<std::uint8_t> writeGd3(const std::array<std::string, GD3_FIELD_COUNT>& fields) {
    std::vector<std::uint8_t> text;
    for (const auto& field : fields) {
        const auto units = textToUtf16le(field);
        text.insert(text.end(), units.begin(), units.end());
        text.push_back(0);
        text.push_back(0);
    }
    std::vector<std::uint8_t> tag(GD3_MAGIC.begin(), GD3_MAGIC.end());
    detail::appendLe32(tag, GD3_VERSION);
    detail::appendLe32(tag, static_cast<std::uint32_t>(text.size()));
    tag.insert(tag.end(), text.begin(), text.end());
    return tag;
}

std::string versionText(std::uint32_t version) {
    char text[16];
    // The high byte is the major version and the low byte the minor, both printed in hex: 0x171
    // gives "1.71" and 0x150 gives "1.50".
    std::snprintf(text, sizeof text, "%x.%02x", static_cast<unsigned>(version >> 8), static_cast<unsigned>(version & 0xFF));
    return text;
}

namespace {

// One header clock field: its offset, the chip name to report, and the lowest version that has it.
struct ChipField {
    std::size_t field;
    const char* name;
    std::uint32_t since;  // first version with this field
};

// Clock fields of the header, 1.71 layout. Before 1.10 the field at 0x10
// clocks whichever FM chip the log uses, the YM2612 of a Genesis log included.
constexpr ChipField CHIP_FIELDS[] = {
    {VGM_SN76489_CLOCK, "SN76489", 0x100}, {VGM_YM2413_CLOCK, "YM2413", 0x100},
    {VGM_YM2612_CLOCK, "YM2612", 0x110},   {0x30, "YM2151", 0x110},
    {0x38, "SegaPCM", 0x151},              {0x40, "RF5C68", 0x151},
    {VGM_YM2203_CLOCK, "YM2203", 0x151},   {0x48, "YM2608", 0x151},
    {0x4C, "YM2610", 0x151},               {0x50, "YM3812", 0x151},
    {0x54, "YM3526", 0x151},               {0x58, "Y8950", 0x151},
    {0x5C, "YMF262", 0x151},               {0x60, "YMF278B", 0x151},
    {0x64, "YMF271", 0x151},               {0x68, "YMZ280B", 0x151},
    {0x6C, "RF5C164", 0x151},              {0x70, "PWM", 0x151},
    {0x74, "AY8910", 0x151},               {0x80, "GameBoy DMG", 0x161},
    {0x84, "NES APU", 0x161},              {0x88, "MultiPCM", 0x161},
    {0x8C, "uPD7759", 0x161},              {0x90, "OKIM6258", 0x161},
    {0x98, "OKIM6295", 0x161},             {0x9C, "K051649", 0x161},
    {0xA0, "K054539", 0x161},              {0xA4, "HuC6280", 0x161},
    {0xA8, "C140", 0x161},                 {0xAC, "K053260", 0x161},
    {0xB0, "Pokey", 0x161},                {0xB4, "QSound", 0x161},
    {0xB8, "SCSP", 0x171},                 {0xC0, "WonderSwan", 0x171},
    {0xC4, "VSU", 0x171},                  {0xC8, "SAA1099", 0x171},
    {0xCC, "ES5503", 0x171},               {0xD0, "ES5506", 0x171},
    {0xD8, "X1-010", 0x171},               {0xDC, "C352", 0x171},
    {0xE0, "GA20", 0x171},
};

std::string hexOffset(std::size_t offset) {
    char text[24];
    // For example, 0x40 gives "0x40".
    std::snprintf(text, sizeof text, "0x%zX", offset);
    return text;
}

}  // namespace

std::string vgmReadErrorMessage(VgmReadError error, const VgmReadErrorDetail& detail) {
    // Only the command errors use this suffix.
    const std::string at = " at offset " + hexOffset(detail.offset);
    switch (error) {
        case VgmReadError::none: return "no error";
        case VgmReadError::notVgm: return "not a VGM file (no \"Vgm \" signature)";
        case VgmReadError::headerCutOff: return "the VGM header is cut off";
        case VgmReadError::unknownVersion:
            return "VGM version " + versionText(detail.version) + " is not one of 1.00 to 1.71";
        case VgmReadError::dataOffsetBeyondEnd:
            return "the data offset " + hexOffset(detail.offset) + " lies beyond the end of the file";
        case VgmReadError::dataOffsetInsideHeader:
            return "the data offset " + hexOffset(detail.offset) + " lies inside the fixed header";
        case VgmReadError::unknownCommand: return "unknown VGM command " + kyr::hexByte(detail.command, "0x") + at;
        case VgmReadError::commandCutOff: return "command " + kyr::hexByte(detail.command, "0x") + at + " is cut off";
        case VgmReadError::blockWithoutMarker: return "data block" + at + " lacks its 0x66 marker";
    }
    return "unknown error";
}

const VgmChip* VgmHeader::chip(std::string_view name) const {
    // Returns the first chip with that name, or nullptr when the header lists none.
    for (const auto& c : chips) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

std::string Gd3Tag::pick(Gd3Field english) const {
    const auto index = static_cast<std::size_t>(english);
    // An empty field falls back to the one after it, except for date, ripper and notes, which are
    // returned as they are.
    if (!fields[index].empty() || english == GD3_DATE || english == GD3_RIPPER || english == GD3_NOTES) {
        return fields[index];
    }
    return fields[index + 1];
}

VgmHeaderResult readVgmHeader(std::span<const std::uint8_t> file) {
    VgmHeaderResult result;
    if (file.size() < VGM_LEGACY_DATA_START || !std::equal(VGM_MAGIC.begin(), VGM_MAGIC.end(), file.begin())) {
        // A file that has the magic but is shorter than the legacy header counts as cut off, not
        // as foreign.
        result.error = file.size() >= VGM_MAGIC.size() && std::equal(VGM_MAGIC.begin(), VGM_MAGIC.end(), file.begin())
                           ? VgmReadError::headerCutOff
                           : VgmReadError::notVgm;
        return result;
    }
    VgmHeader h;
    h.version = le32(file, VGM_VERSION_FIELD);
    if (h.version < VGM_FIRST_VERSION || h.version > VGM_LAST_VERSION) {
        result.error = VgmReadError::unknownVersion;
        result.errorDetail.version = h.version;
        return result;
    }
    h.dataStart = VGM_LEGACY_DATA_START;
    // Before 1.50 commands start at the fixed legacy offset; from 1.50 a nonzero data offset,
    // counted from its own field, replaces it.
    if (h.version >= 0x150) {
        const std::uint32_t rel = le32(file, VGM_DATA_OFFSET_FIELD);
        if (rel != 0) {
            // The sum is 64-bit, so a huge relative value cannot wrap around.
            const std::uint64_t start = std::uint64_t{VGM_DATA_OFFSET_FIELD} + rel;
            // A start inside the fixed header would read header fields as commands. A start equal
            // to the file size is allowed and gives no commands.
            if (start < VGM_LEGACY_DATA_START || start > file.size()) {
                result.error =
                    start > file.size() ? VgmReadError::dataOffsetBeyondEnd : VgmReadError::dataOffsetInsideHeader;
                result.errorDetail.offset = static_cast<std::size_t>(start);
                return result;
            }
            h.dataStart = static_cast<std::size_t>(start);
        }
    }
    const std::uint32_t eofRel = le32(file, VGM_EOF_FIELD);
    const std::uint64_t eof = std::uint64_t{VGM_EOF_FIELD} + eofRel;
    // A zero or out-of-range end offset means the file's end. The end is then raised to dataStart
    // so the data range never has negative length.
    h.dataEnd = (eofRel == 0 || eof > file.size()) ? file.size() : static_cast<std::size_t>(eof);
    if (h.dataEnd < h.dataStart) h.dataEnd = h.dataStart;
    h.totalSamples = le32(file, VGM_TOTAL_SAMPLES_FIELD);
    if (const std::uint32_t rel = le32(file, VGM_LOOP_OFFSET_FIELD); rel != 0) {
        const std::uint64_t at = std::uint64_t{VGM_LOOP_OFFSET_FIELD} + rel;
        // An offset of 0 means no loop, and a loop offset beyond the file is treated the same way.
        h.loopStart = at < file.size() ? static_cast<std::size_t>(at) : 0;
    }
    h.loopSamples = le32(file, VGM_LOOP_SAMPLES_FIELD);
    if (h.version >= 0x101) h.rate = le32(file, VGM_RATE_FIELD);
    if (const std::uint32_t rel = le32(file, VGM_GD3_FIELD); rel != 0) {
        const std::uint64_t at = std::uint64_t{VGM_GD3_FIELD} + rel;
        h.gd3Start = at < file.size() ? static_cast<std::size_t>(at) : 0;
    }
    // Header bytes that overlap the data are not header fields.
    for (const auto& f : CHIP_FIELDS) {
        // A field is read only if its version has it and it ends before the data. When the data
        // starts early, later header bytes are commands.
        if (h.version < f.since || f.field + 4 > h.dataStart) continue;
        const std::uint32_t raw = le32(file, f.field);
        // A masked clock of zero means the chip is absent; the bits outside the mask are flags.
        if ((raw & VGM_CLOCK_MASK) == 0) continue;
        VgmChip c;
        c.name = f.name;
        // Pre-1.10 logs list this chip under the name YM2612, so chip("YM2612") finds it.
        if (f.field == VGM_YM2413_CLOCK && h.version < 0x110) c.name = "YM2612";
        c.field = f.field;
        c.clock = raw & VGM_CLOCK_MASK;
        c.second = (raw & VGM_SECOND_CHIP_BIT) != 0;
        c.variant = (raw & VGM_CHIP_VARIANT_BIT) != 0;
        h.chips.push_back(c);
    }
    result.header = std::move(h);
    return result;
}

Gd3Tag readGd3(std::span<const std::uint8_t> file, const VgmHeader& header) {
    Gd3Tag tag;
    const std::size_t start = header.gd3Start;
    // The tag needs room for its header and a matching magic; otherwise present stays false and
    // every field stays empty.
    if (start == 0 || start > file.size() || file.size() - start < GD3_HEADER_SIZE ||
        !std::equal(GD3_MAGIC.begin(), GD3_MAGIC.end(), file.begin() + static_cast<std::ptrdiff_t>(start))) {
        return tag;
    }
    tag.present = true;
    const std::size_t textStart = start + GD3_HEADER_SIZE;
    const std::size_t declared = le32(file, start + 8);
    // Capping declared at the file size keeps the sum from overflowing, and the outer min keeps
    // the text inside the file.
    const std::size_t textEnd = std::min(file.size(), textStart + std::min(declared, file.size()));
    std::size_t pos = textStart;
    for (auto& field : tag.fields) {
        std::size_t end = pos;
        while (end + 1 < textEnd && (file[end] != 0 || file[end + 1] != 0)) end += 2;
        field = utf16leToUtf8(file.subspan(pos, std::min(end, textEnd) - pos));
        pos = end + 2;
        // Once the text runs out, the remaining fields stay empty.
        if (pos >= textEnd) break;
    }
    return tag;
}

std::size_t vgmCommandLength(std::span<const std::uint8_t> file, std::size_t pos, std::uint32_t version) {
    // A length of 0 means no command can be read here; next treats it as an unknown command.
    if (pos >= file.size()) return 0;
    const std::uint8_t c = file[pos];
    if (c == VGM_DATA_BLOCK) {
        // Returning only the header length lets next's remaining-bytes check report the block as
        // cut off.
        if (file.size() - pos < VGM_DATA_BLOCK_HEADER) return VGM_DATA_BLOCK_HEADER;  // cut off: the caller finds out
        return VGM_DATA_BLOCK_HEADER + (le32(file, pos + 3) & VGM_BLOCK_SIZE_MASK);
    }
    if (c >= VGM_SHORT_RESERVED_FIRST && c <= VGM_SHORT_RESERVED_LAST && version < VGM_TWO_OPERAND_RESERVED_SINCE) {
        return 2;
    }
    // A table entry of 0 marks an unknown code.
    return VGM_COMMAND_LENGTHS[c];
}

VgmCommandReader::VgmCommandReader(std::span<const std::uint8_t> file, const VgmHeader& header)
    : file_(file), version_(header.version), pos_(header.dataStart), end_(std::min(header.dataEnd, file.size())) {
    // A tag placed behind the commands ends them even when 0x66 is missing.
    if (header.gd3Start > pos_ && header.gd3Start < end_) end_ = header.gd3Start;
}

// Records where and on which code the reader stopped, and ends iteration; it returns false so next
// can return it directly.
bool VgmCommandReader::fail(VgmReadError error, std::uint8_t command) {
    error_ = error;
    errorDetail_.offset = pos_;
    errorDetail_.command = command;
    done_ = true;
    return false;
}

bool VgmCommandReader::next(VgmCommand& command) {
    if (done_) return false;
    if (pos_ >= end_) {
        done_ = true;
        return false;
    }
    const std::uint8_t c = file_[pos_];
    const std::size_t length = vgmCommandLength(file_, pos_, version_);
    if (length == 0) return fail(VgmReadError::unknownCommand, c);
    // A command that crosses the end of the data counts as cut off.
    if (end_ - pos_ < length) return fail(VgmReadError::commandCutOff, c);
    command = VgmCommand{};
    command.offset = pos_;
    command.length = length;
    command.code = c;
    // time is the sample count before this command's own wait.
    command.time = time_;
    if (c == VGM_SN76489_WRITE || c == 0x4F || (c >= 0x30 && c <= 0x3F)) {
        command.value = file_[pos_ + 1];
    } else if ((c >= 0x51 && c <= 0x5F) || (c >= 0xA0 && c <= 0xBF)) {
        command.reg = file_[pos_ + 1];
        command.value = file_[pos_ + 2];
    } else if (c == VGM_WAIT) {
        command.waitSamples = le16(file_, pos_ + 1);
    } else if (c == VGM_WAIT_NTSC_FRAME) {
        command.waitSamples = VGM_NTSC_FRAME_SAMPLES;
    } else if (c == VGM_WAIT_PAL_FRAME) {
        command.waitSamples = VGM_PAL_FRAME_SAMPLES;
    } else if (c >= VGM_SHORT_WAIT_BASE && c < VGM_DAC_WRITE_BASE) {
        // The low nibble plus one gives waits of 1 to 16 samples.
        command.waitSamples = (c & 0x0Fu) + 1;
    } else if (c >= VGM_DAC_WRITE_BASE && c <= VGM_DAC_WRITE_LAST) {
        command.reg = kyr::YM2612_DAC_DATA;
        // The byte comes from the PCM bank at the current position, which advances even past the
        // bank's end; there, hasDacByte stays false.
        command.waitSamples = c & 0x0Fu;
        if (pcmPos_ < pcmBank_.size()) {
            command.value = pcmBank_[pcmPos_];
            command.hasDacByte = true;
        }
        ++pcmPos_;
    } else if (c == VGM_PCM_SEEK) {
        // The seek sets an absolute position in the bank built so far.
        pcmPos_ = le32(file_, pos_ + 1);
    } else if (c == VGM_DATA_BLOCK) {
        if (file_[pos_ + 1] != VGM_END) return fail(VgmReadError::blockWithoutMarker, c);
        command.blockType = file_[pos_ + 2];
        command.blockSize = le32(file_, pos_ + 3) & VGM_BLOCK_SIZE_MASK;
        if (command.blockType == VGM_BLOCK_YM2612_PCM) {
            // The earlier length check guarantees blockSize bytes follow the block header.
            const auto data = file_.subspan(pos_ + VGM_DATA_BLOCK_HEADER, command.blockSize);
            pcmBlockStarts_.push_back(pcmBank_.size());
            pcmBank_.insert(pcmBank_.end(), data.begin(), data.end());
        }
    } else if (c == VGM_END) {
        // The end command is still returned; done_ makes the next call return false.
        endSeen_ = true;
        done_ = true;
    }
    // Advancing time and position after filling the command keeps time equal to the start time of
    // the next command.
    time_ += command.waitSamples;
    pos_ += length;
    return true;
}

VgmFile readVgmFile(std::span<const std::uint8_t> file) {
    VgmFile out;
    auto header = readVgmHeader(file);
    if (!header.ok()) {
        out.error = header.error;
        out.errorDetail = header.errorDetail;
        return out;
    }
    out.header = *header.header;
    out.gd3 = readGd3(file, out.header);
    VgmCommandReader reader(file, out.header);
    VgmCommand command;
    while (reader.next(command)) out.commands.push_back(command);
    out.endCommandSeen = reader.endCommandSeen();
    out.samples = reader.time();
    out.error = reader.error();
    out.errorDetail = reader.errorDetail();
    return out;
}

}  // namespace kyrformats
