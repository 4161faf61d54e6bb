/*
 * Builds a module from a stream's header strings and per-channel codes, and reads its tables back.
 * assembleModule takes the header-string area that findStreamHeader locates, lays the channel
 * codes end to end after the fixed header and those strings, writes each channel's 16-bit
 * little-endian start offset into the header, then appends the codes in channel order.
 * assembleExtendedModule appends an extension table after such a module and stores the table's
 * position in the header's extension word. readExtensionTable checks that word and the table it
 * points to, reporting the first problem as an ExtensionError.
 */
#include "kyr/module_format.hpp"

#include <algorithm>

namespace kyr {

Bytes headerStringArea(std::span<const std::uint8_t> stream, const StreamHeader& header) {
    // With no stream header the module still gets HEADER_STRING_COUNT zero bytes, that many empty
    // terminated strings. Otherwise the area is the headerBytes bytes after the magic, terminators
    // included, which for an unterminated header run to the end of the file.
    if (!header.hasHeader) return Bytes(HEADER_STRING_COUNT, 0);
    const auto area = stream.subspan(STREAM_MAGIC.size(), header.headerBytes);
    return {area.begin(), area.end()};
}

std::optional<ChannelOffsets> channelOffsets(std::int64_t headerStringBytes,
                                             std::span<const std::int32_t, CHANNEL_COUNT> channelSizes) {
    ChannelOffsets offsets{};
    // The first channel starts right after the fixed header and the header strings, and each later
    // channel starts where the one before ended.
    std::int64_t offset = static_cast<std::int64_t>(MODULE_FIXED_HEADER) + headerStringBytes;  // moduleHeaderSize
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        // Each start is checked before it is stored, so any channel starting past
        // MAX_CHANNEL_OFFSET fails the whole layout; the end of the last channel is not checked.
        if (offset > MAX_CHANNEL_OFFSET) return std::nullopt;
        offsets[static_cast<std::size_t>(channel)] = static_cast<std::uint16_t>(offset);
        offset += channelSizes[static_cast<std::size_t>(channel)];
    }
    return offsets;
}

// Reads one little-endian word per channel from OFFSET_TABLE_POSITION; the module must reach past
// the table's last byte.
ChannelOffsets readOffsetTable(std::span<const std::uint8_t> module) {
    ChannelOffsets offsets{};
    for (std::size_t c = 0; c < offsets.size(); ++c) {
        const std::size_t entry = OFFSET_TABLE_POSITION + 2 * c;
        offsets[c] = static_cast<std::uint16_t>(module[entry] | module[entry + 1] << 8);
    }
    return offsets;
}

// Layout: signature, each offset as two bytes low first, RESERVED_SIZE zero bytes, then the header
// strings. An empty strings span becomes HEADER_STRING_COUNT zeros, as in headerStringArea's
// no-header case.
Bytes moduleHeader(const ChannelOffsets& offsets, std::span<const std::uint8_t> headerStrings) {
    Bytes header(MODULE_SIGNATURE.begin(), MODULE_SIGNATURE.end());
    for (const std::uint16_t offset : offsets) {
        header.push_back(static_cast<std::uint8_t>(offset & 0xFF));
        header.push_back(static_cast<std::uint8_t>(offset >> 8));
    }
    header.insert(header.end(), RESERVED_SIZE, 0);
    if (headerStrings.empty()) {
        header.insert(header.end(), HEADER_STRING_COUNT, 0);
    } else {
        header.insert(header.end(), headerStrings.begin(), headerStrings.end());
    }
    return header;
}

std::optional<Bytes> assembleModule(std::span<const std::uint8_t> stream, std::span<const Bytes, CHANNEL_COUNT> codes) {
    const Bytes area = headerStringArea(stream, findStreamHeader(stream));
    std::array<std::int32_t, CHANNEL_COUNT> sizes{};
    for (std::size_t c = 0; c < sizes.size(); ++c) sizes[c] = static_cast<std::int32_t>(codes[c].size());
    // The offsets are computed from the same area that goes into the header, so they point past
    // the strings actually written.
    const auto offsets = channelOffsets(static_cast<std::int64_t>(area.size()), sizes);
    if (!offsets) return std::nullopt;
    Bytes module = moduleHeader(*offsets, area);
    for (const Bytes& code : codes) module.insert(module.end(), code.begin(), code.end());
    return module;
}

}  // namespace kyr

namespace kyr {

// Table layout: mark, version byte, one masked channel-3 mode byte per entry, a little-endian
// offset per voice code, then the codes themselves. Offsets are absolute, since tablePosition is
// where the table will sit. An empty code gets offset 0, meaning no code, and takes no space; e.g.
// with the table at P, table size T and codes of 10, 0 and 4 bytes, the offsets are P+T, 0 and
// P+T+10.
std::optional<Bytes> extensionBytes(std::size_t tablePosition, const ModuleExtension& extension) {
    // The position itself must fit the 16-bit extension word.
    if (tablePosition > MAX_CHANNEL_OFFSET) return std::nullopt;
    Bytes out(EXTENSION_MARK.begin(), EXTENSION_MARK.end());
    out.push_back(EXTENSION_VERSION);
    for (const std::uint8_t mode : extension.channel3Modes) out.push_back(mode & CHANNEL3_MODE_MASK);
    std::size_t start = tablePosition + EXTENSION_TABLE_SIZE;
    for (const Bytes& code : extension.voiceCodes) {
        const std::size_t offset = code.empty() ? 0 : start;
        if (offset > MAX_CHANNEL_OFFSET) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(offset & 0xFF));
        out.push_back(static_cast<std::uint8_t>(offset >> 8));
        start += code.size();
    }
    for (const Bytes& code : extension.voiceCodes) out.insert(out.end(), code.begin(), code.end());
    return out;
}

void setExtensionWord(std::span<std::uint8_t> header, std::size_t tablePosition) {
    header[EXTENSION_WORD_POSITION] = static_cast<std::uint8_t>(tablePosition & 0xFF);
    header[EXTENSION_WORD_POSITION + 1] = static_cast<std::uint8_t>(tablePosition >> 8);
}

std::optional<Bytes> assembleExtendedModule(std::span<const std::uint8_t> stream,
                                            std::span<const Bytes, CHANNEL_COUNT> codes,
                                            const ModuleExtension& extension) {
    auto module = assembleModule(stream, codes);
    if (!module) return std::nullopt;
    // The table goes at the module's current end, so its position is the size read before anything
    // is appended.
    const auto extended = extensionBytes(module->size(), extension);
    if (!extended) return std::nullopt;
    setExtensionWord(*module, module->size());
    module->insert(module->end(), extended->begin(), extended->end());
    return module;
}

ExtensionTable readExtensionTable(std::span<const std::uint8_t> module, std::size_t headerEnd) {
    ExtensionTable table;
    const std::size_t position = module[EXTENSION_WORD_POSITION] | module[EXTENSION_WORD_POSITION + 1] << 8;
    table.position = position;
    // The table comes back with only its position set; the error keeps the type's default.
    if (position == 0) return table;  // absent
    if (position < headerEnd) {
        table.error = ExtensionError::tableInsideHeader;
        return table;
    }
    // Checking position against the size first keeps the subtraction from wrapping; the whole
    // fixed table must fit.
    if (position > module.size() || module.size() - position < EXTENSION_TABLE_SIZE) {
        table.error = ExtensionError::tableOutside;
        return table;
    }
    const auto bytes = module.subspan(position, EXTENSION_TABLE_SIZE);
    if (!std::equal(EXTENSION_MARK.begin(), EXTENSION_MARK.end(), bytes.begin())) {
        table.error = ExtensionError::badMark;
        return table;
    }
    if (bytes[EXTENSION_MARK.size()] != EXTENSION_VERSION) {
        table.error = ExtensionError::badVersion;
        return table;
    }
    for (std::size_t chip = 0; chip < table.channel3Modes.size(); ++chip) {
        table.channel3Modes[chip] = bytes[EXTENSION_MODES_POSITION + chip];
    }
    for (std::size_t v = 0; v < table.voiceOffsets.size(); ++v) {
        const std::size_t entry = EXTENSION_VOICES_POSITION + 2 * v;
        table.voiceOffsets[v] = static_cast<std::uint16_t>(bytes[entry] | bytes[entry + 1] << 8);
        // A nonzero voice offset must start inside the module and past the header; only the start
        // is checked, not the code's length. Checking stops at the first bad voice, leaving later
        // offsets unread.
        if (table.voiceOffsets[v] != 0 && (table.voiceOffsets[v] < headerEnd || table.voiceOffsets[v] >= module.size())) {
            table.error = ExtensionError::voiceOutside;
            return table;
        }
    }
    table.error = ExtensionError::none;
    return table;
}

std::string_view extensionErrorMessage(ExtensionError error) {
    switch (error) {
        case ExtensionError::none: return "";
        case ExtensionError::absent: return "no extension";
        case ExtensionError::tableOutside: return "the extension table runs past the end of the file";
        case ExtensionError::tableInsideHeader: return "the extension table lies inside the module header";
        case ExtensionError::badMark: return "the extension table's mark is not \"KYX\"";
        case ExtensionError::badVersion: return "the extension table's version is not 1";
        case ExtensionError::voiceOutside: return "a voice offset lies outside the file or inside the module header";
    }
    return "";
}

}  // namespace kyr
