/*
 * Reads a module image in place and records each problem as an error or a note instead of
 * stopping. It checks the signature, takes the channel offset table and reserved words, and splits
 * the zero-terminated header strings after the fixed header. It then scans each channel code and
 * each extension voice code for its end mark, and compares the resulting layout with the
 * back-to-back layout. The returned ModuleFile views the caller's bytes, so they must outlive it;
 * channelCode and voiceCode return spans that run to the end of the file, and the recorded code
 * sizes give each code's real end.
 */
#include "kyrplayer/module_file.hpp"

#include <algorithm>

#include "kyr/channel_code.hpp"
#include "kyr/stream_format.hpp"

namespace kyrplayer {

namespace {

constexpr std::size_t HEADER_STRINGS = kyr::MODULE_FIXED_HEADER;

// Little-endian: file[pos] is the low byte.
std::uint16_t wordLowFirst(std::span<const std::uint8_t> file, std::size_t pos) {
    return static_cast<std::uint16_t>(file[pos] | file[pos + 1] << 8);
}

std::string channelName(int channel) { return "channel " + std::to_string(channel); }

}  // namespace

std::span<const std::uint8_t> ModuleFile::headerStringArea() const {
    if (bytes.size() < HEADER_STRINGS) return {};
    // The length is clamped, so a header-string length beyond the file yields only the bytes that
    // are present.
    return bytes.subspan(HEADER_STRINGS, std::min(headerStringBytes, bytes.size() - HEADER_STRINGS));
}

std::span<const std::uint8_t> ModuleFile::channelCode(int channel) const {
    const std::size_t offset = offsets[static_cast<std::size_t>(channel)];
    // An offset at or past the end yields an empty span rather than an out-of-range subspan.
    if (offset >= bytes.size()) return {};
    return bytes.subspan(offset);
}

std::span<const std::uint8_t> ModuleFile::voiceCode(int voice) const {
    if (!hasVoice(voice)) return {};
    const std::size_t offset = extension.voiceOffsets[static_cast<std::size_t>(voice)];
    if (offset >= bytes.size()) return {};
    return bytes.subspan(offset);
}

ModuleFile readModule(std::span<const std::uint8_t> file) {
    ModuleFile m;
    m.bytes = file;
    // -1 marks a code that has no end mark or was never scanned; the layout check below treats it
    // as an unknown end.
    m.codeSizes.fill(-1);
    m.voiceCodeSizes.fill(-1);
    if (file.size() < HEADER_STRINGS) {
        m.errors.push_back("file of " + std::to_string(file.size()) + " bytes is shorter than the " +
                           std::to_string(HEADER_STRINGS) + "-byte module header");
        // With too few bytes nothing else is read, so the offsets and strings keep their defaults.
        return m;
    }
    // A wrong signature is an error, but reading goes on so that later errors are reported too.
    if (!std::equal(kyr::MODULE_SIGNATURE.begin(), kyr::MODULE_SIGNATURE.end(), file.begin())) {
        m.errors.push_back("signature is not \"" + std::string(kyr::MODULE_SIGNATURE) + "\"");
    }
    const kyr::ChannelOffsets offsets = kyr::readOffsetTable(file);
    std::copy(offsets.begin(), offsets.end(), m.offsets.begin());
    // Each reserved word is little-endian, taken at two-byte steps from RESERVED_POSITION.
    for (std::size_t i = 0; i < m.reserved.size(); ++i) m.reserved[i] = wordLowFirst(file, kyr::RESERVED_POSITION + 2 * i);
    // The first word is the extension's; the others stay zero.
    if (std::any_of(m.reserved.begin() + 1, m.reserved.end(), [](std::uint16_t w) { return w != 0; })) {
        m.notes.push_back("reserved words are not all zero");
    }

    // Three zero-terminated strings.
    std::size_t pos = HEADER_STRINGS;
    // Stops after HEADER_STRING_COUNT strings or at the end of the file. Example: the bytes A 0 B
    // 0 0 give "A", "B" and an empty string, and headerStringBytes becomes 5.
    for (int i = 0; i < kyr::HEADER_STRING_COUNT && pos < file.size(); ++i) {
        const auto begin = file.begin() + static_cast<std::ptrdiff_t>(pos);
        const auto end = std::find(begin, file.end(), 0);
        m.headerStrings.emplace_back(begin, end);
        // pos steps past a terminator only when one was found, so it never exceeds the file size.
        pos = static_cast<std::size_t>(end - file.begin()) + (end == file.end() ? 0 : 1);
        if (end == file.end()) break;
    }
    m.headerStringBytes = pos - HEADER_STRINGS;
    // The strings are complete only when every string was read and the last byte taken was a
    // terminator; a third string cut off by the end of the file still fails.
    const bool stringsComplete = m.headerStrings.size() == static_cast<std::size_t>(kyr::HEADER_STRING_COUNT) &&
                                 pos <= file.size() && file[pos - 1] == 0;
    if (!stringsComplete) m.errors.push_back("header strings run to the end of the file");

    for (int c = 0; c < kyr::CHANNEL_COUNT; ++c) {
        const std::size_t offset = m.offsets[static_cast<std::size_t>(c)];
        if (offset >= file.size()) {
            m.errors.push_back(channelName(c) + ": offset " + std::to_string(offset) + " lies outside the file of " +
                               std::to_string(file.size()) + " bytes");
            continue;
        }
        // No code may begin before pos, the end of the header strings.
        if (offset < pos) {
            m.errors.push_back(channelName(c) + ": offset " + std::to_string(offset) +
                               " lies inside the module header, which ends at " + std::to_string(pos));
            continue;
        }
        const kyr::CodeScan scan = kyr::scanCode(m.channelCode(c));
        // channelCode spans to the end of the file, so only the scan's end mark gives a length.
        if (scan.hasEndMark) m.codeSizes[static_cast<std::size_t>(c)] = static_cast<std::int64_t>(scan.size);
    }

    // The extension table is looked for right after the header strings.
    m.extension = kyr::readExtensionTable(file, pos);
    // A broken extension leaves the six channels playable: a player that
    // knows only them never reads it.
    if (m.extension.error != kyr::ExtensionError::absent && !m.extension.present()) {
        m.notes.push_back(std::string(kyr::extensionErrorMessage(m.extension.error)) + "; no voice is played");
    }
    for (int v = 0; v < kyr::VOICE_SLOTS; ++v) {
        if (!m.hasVoice(v)) continue;
        const kyr::CodeScan scan = kyr::scanCode(m.voiceCode(v));
        if (scan.hasEndMark) m.voiceCodeSizes[static_cast<std::size_t>(v)] = static_cast<std::int64_t>(scan.size);
    }

    // The compiler writes the codes back to back from the end of the header
    // strings to the end of the file (the channels, then the extension's
    // table and voices); a player does not depend on it.
    if (m.ok()) {
        // The layout chain expects each code to start where the previous one ends, beginning at
        // pos. Example: strings ending at 40 and a channel 0 of 12 bytes put channel 1 at 52.
        std::int64_t expected = static_cast<std::int64_t>(pos);
        for (int c = 0; c < kyr::CHANNEL_COUNT; ++c) {
            const auto i = static_cast<std::size_t>(c);
            if (m.offsets[i] != expected) {
                m.notes.push_back(channelName(c) + " starts at " + std::to_string(m.offsets[i]) + ", not at " +
                                  std::to_string(expected) + " where the codes before it end");
            }
            // A code with no known size ends the chain, because the next start cannot be predicted
            // from it.
            if (m.codeSizes[i] < 0) break;
            expected = m.offsets[i] + m.codeSizes[i];
        }
        const auto fileSize = static_cast<std::int64_t>(file.size());
        if (m.extension.present() && m.codeSizes.back() >= 0) {
            if (expected != static_cast<std::int64_t>(m.extension.position)) {
                m.notes.push_back("the last channel code ends at " + std::to_string(expected) +
                                  ", the extension table starts at " + std::to_string(m.extension.position));
            }
            expected = static_cast<std::int64_t>(m.extension.position + kyr::EXTENSION_TABLE_SIZE);
            // expected becomes -1 after a voice with no end mark; that stops this loop and skips
            // the file-size check after it.
            for (int v = 0; v < kyr::VOICE_SLOTS && expected >= 0; ++v) {
                const auto i = static_cast<std::size_t>(v);
                // Absent voice slots take no room and leave expected unchanged.
                if (!m.hasVoice(v)) continue;
                if (m.extension.voiceOffsets[i] != expected) {
                    m.notes.push_back("voice " + std::string(kyr::voiceName(v)) + " starts at " +
                                      std::to_string(m.extension.voiceOffsets[i]) + ", not at " + std::to_string(expected));
                }
                expected = m.voiceCodeSizes[i] < 0 ? -1 : m.extension.voiceOffsets[i] + m.voiceCodeSizes[i];
            }
            if (expected >= 0 && expected != fileSize) {
                m.notes.push_back("the last voice code ends at " + std::to_string(expected) + ", the file at " +
                                  std::to_string(fileSize));
            }
        } else if (m.codeSizes.back() >= 0 && expected != fileSize) {
            m.notes.push_back("the last channel code ends at " + std::to_string(expected) + ", the file at " +
                              std::to_string(file.size()));
        }
    }
    return m;
}

}  // namespace kyrplayer
