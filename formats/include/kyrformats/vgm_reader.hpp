// Reading VGM files (versions 1.00 to 1.71): the header, the chips it
// declares, the GD3 tag, and the commands one by one with their time in
// samples. Every offset and length in the file is checked before use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kyrformats/vgm_format.hpp"

namespace kyrformats {

// A chip whose clock field in the header is not zero.
struct VgmChip {
    std::string name;          // "YM2612", "SN76489", ...
    std::size_t field = 0;     // header offset of its clock field
    std::uint32_t clock = 0;   // bits 0-29
    bool second = false;       // bit 30: a second chip of this kind
    bool variant = false;      // bit 31: a variant (YM3438, T6W28, ...)
};

struct VgmHeader {
    std::uint32_t version = 0;
    std::size_t dataStart = 0;      // absolute offset of the first command
    std::size_t dataEnd = 0;        // end of file as declared, clipped to the file
    std::uint32_t totalSamples = 0;
    std::size_t loopStart = 0;      // absolute offset, 0 for no loop
    std::uint32_t loopSamples = 0;
    std::uint32_t rate = 0;
    std::size_t gd3Start = 0;       // absolute offset, 0 for none
    std::vector<VgmChip> chips;     // in header order

    const VgmChip* chip(std::string_view name) const;
    // A loop needs both a loop offset and a loop length.
    bool loops() const { return loopStart != 0 && loopSamples != 0; }
};

struct Gd3Tag {
    bool present = false;
    std::array<std::string, GD3_FIELD_COUNT> fields;  // UTF-8

    // The English text, or the Japanese one when the English is empty.
    std::string pick(Gd3Field english) const;
};

// Why a VGM cannot be read; the values the message names are in VgmReadErrorDetail.
enum class VgmReadError {
    none,
    notVgm,                  // no "Vgm " signature
    headerCutOff,            // the signature, but not the 64 bytes of the fixed header
    unknownVersion,          // a version outside 1.00 to 1.71
    dataOffsetBeyondEnd,     // the data would start behind the file
    dataOffsetInsideHeader,  // the data would start inside the fixed header
    unknownCommand,          // a command byte no version defines
    commandCutOff,           // a command longer than the data left
    blockWithoutMarker,      // a data block (0x67) whose second byte is not 0x66
};

struct VgmReadErrorDetail {
    std::uint32_t version = 0;  // unknownVersion
    std::size_t offset = 0;     // the data offset, or the offset of the command at fault
    std::uint8_t command = 0;   // unknownCommand, commandCutOff
};

// "unknown VGM command 0xFF at offset 0x40", ...
std::string vgmReadErrorMessage(VgmReadError error, const VgmReadErrorDetail& detail = {});

struct VgmHeaderResult {
    std::optional<VgmHeader> header;
    VgmReadError error = VgmReadError::none;
    VgmReadErrorDetail errorDetail;
    bool ok() const { return error == VgmReadError::none; }
    std::string errorMessage() const { return vgmReadErrorMessage(error, errorDetail); }
};

// Reads the header of an uncompressed VGM file.
VgmHeaderResult readVgmHeader(std::span<const std::uint8_t> file);

// The GD3 tag the header points at; `present` is false when there is none or
// it is malformed (a string cut off by the end is kept up to there).
// A GD3 tag of these eleven strings: "Gd3 ", version, length, then the
// strings as zero-terminated UTF-16LE.
std::vector<std::uint8_t> writeGd3(const std::array<std::string, GD3_FIELD_COUNT>& fields);
Gd3Tag readGd3(std::span<const std::uint8_t> file, const VgmHeader& header);

struct VgmCommand {
    std::size_t offset = 0;        // of its first byte
    std::size_t length = 1;        // in bytes, operands and data included
    std::uint8_t code = 0;
    std::uint64_t time = 0;        // samples before this command
    std::uint32_t waitSamples = 0; // samples it waits (0x61-0x63, 0x7n, 0x8n)
    // Register writes (0x5n, 0xAn): register and value; 0x50 and 0x4F: data in `value`.
    std::uint8_t reg = 0;
    std::uint8_t value = 0;
    // 0x8n: whether the PCM bank held a byte at the bank position (then in `value`).
    bool hasDacByte = false;
    // 0x67: block type and data size.
    std::uint8_t blockType = 0;
    std::uint32_t blockSize = 0;
};

// Walks the commands from the data start: one command per `next`, with the
// PCM bank of the 0x67 blocks of type 0 for the 0x8n writes.
class VgmCommandReader {
public:
    VgmCommandReader(std::span<const std::uint8_t> file, const VgmHeader& header);

    // The next command, or false at the end (0x66, the end of the data, or an error).
    bool next(VgmCommand& command);

    bool endCommandSeen() const { return endSeen_; }
    VgmReadError error() const { return error_; }
    const VgmReadErrorDetail& errorDetail() const { return errorDetail_; }
    std::uint64_t time() const { return time_; }
    std::size_t position() const { return pos_; }
    // The YM2612 PCM bank: the data of every block of type 0 read so far, in
    // file order, and where each block starts in it (DAC streams name blocks
    // by their index).
    std::span<const std::uint8_t> pcmBank() const { return pcmBank_; }
    std::span<const std::size_t> pcmBlockStarts() const { return pcmBlockStarts_; }

private:
    bool fail(VgmReadError error, std::uint8_t command);

    std::span<const std::uint8_t> file_;
    std::uint32_t version_ = 0;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::uint64_t time_ = 0;
    std::vector<std::uint8_t> pcmBank_;
    std::vector<std::size_t> pcmBlockStarts_;
    std::size_t pcmPos_ = 0;
    bool endSeen_ = false;
    bool done_ = false;
    VgmReadError error_ = VgmReadError::none;
    VgmReadErrorDetail errorDetail_;
};

// Length in bytes of the command starting at `file[pos]` for a file of
// `version`, data blocks included; 0 for an unknown command byte.
std::size_t vgmCommandLength(std::span<const std::uint8_t> file, std::size_t pos, std::uint32_t version);

// The whole file read in one go (header, tag and every command), for checks
// and small files.
struct VgmFile {
    VgmHeader header;
    Gd3Tag gd3;
    std::vector<VgmCommand> commands;
    bool endCommandSeen = false;
    std::uint64_t samples = 0;  // sum of all waits
    VgmReadError error = VgmReadError::none;  // none when the file read to its end cleanly
    VgmReadErrorDetail errorDetail;

    bool ok() const { return error == VgmReadError::none; }
    std::string errorMessage() const { return vgmReadErrorMessage(error, errorDetail); }
};
VgmFile readVgmFile(std::span<const std::uint8_t> file);

}  // namespace kyrformats
