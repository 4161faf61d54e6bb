/*
 * Builds VGM files in memory for the format tests. cmd and wait append command bytes to the data,
 * and set records header field overrides. build then writes the header (magic, version, data
 * offset, overrides, total samples), the data, the loop offset, an optional end command and an
 * optional GD3 tag block, and finally the end-of-file offset. gd3Names and gzipBytes prepare the
 * tag strings and a gzipped copy for tests that need them.
 */
#include "vgm_builder.hpp"

#include <stdexcept>

#include "kyrformats/gzip.hpp"
#include "kyrformats/text.hpp"

namespace formatstest {

namespace {

// Writes v little-endian at pos, first growing out with zeros so a field past the current end can
// be written.
void put32(Bytes& out, std::size_t pos, std::uint32_t v) {
    if (out.size() < pos + 4) out.resize(pos + 4, 0);
    for (int i = 0; i < 4; ++i) out[pos + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

VgmBuilder& VgmBuilder::cmd(std::initializer_list<int> bytes) {
    for (const int b : bytes) data.push_back(static_cast<std::uint8_t>(b));
    return *this;
}

VgmBuilder& VgmBuilder::wait(std::uint32_t samples) {
    while (samples > 0) {
        // Each 0x61 command holds at most 0xFFFF samples, so 70000 samples becomes 65535 and then
        // 4465, while 735 * 4 = 2940 fits in one command.
        const std::uint32_t n = samples > 0xFFFF ? 0xFFFF : samples;
        cmd({0x61, static_cast<int>(n & 0xFF), static_cast<int>(n >> 8)});
        samples -= n;
    }
    return *this;
}

// Setting the same field twice keeps its first slot and only its latest value.
VgmBuilder& VgmBuilder::set(std::size_t field, std::uint32_t value) {
    for (auto& f : fields) {
        if (f.first == field) {
            f.second = value;
            return *this;
        }
    }
    fields.emplace_back(field, value);
    return *this;
}

Bytes VgmBuilder::build() const {
    Bytes out(headerSize, 0);
    out[0] = 'V', out[1] = 'g', out[2] = 'm', out[3] = ' ';
    put32(out, 0x08, version);
    // The data offset is relative to 0x34, so a header size of 0x100 stores 0xCC.
    if (version >= 0x150) put32(out, 0x34, static_cast<std::uint32_t>(headerSize - 0x34));
    // Overrides come after the version and the data offset, so they can replace either. Fields
    // that would not fit inside the header are dropped.
    for (const auto& [field, value] : fields) {
        if (field + 4 <= headerSize) put32(out, field, value);
    }
    if (totalSamples) put32(out, 0x18, *totalSamples);
    out.insert(out.end(), data.begin(), data.end());
    if (loopAt) {
        // loopAt counts from the start of the data, and the stored offset is relative to 0x1C.
        put32(out, 0x1C, static_cast<std::uint32_t>(headerSize + *loopAt - 0x1C));
        put32(out, 0x20, loopSamples);
    }
    if (endCommand) out.push_back(0x66);
    if (gd3) {
        const std::size_t start = out.size();
        Bytes text;
        for (const auto& s : *gd3) {
            const auto units = kyrformats::textToUtf16le(s);
            text.insert(text.end(), units.begin(), units.end());
            text.push_back(0);
            text.push_back(0);
        }
        out.insert(out.end(), {'G', 'd', '3', ' '});
        const std::size_t versionPos = out.size();
        put32(out, versionPos, 0x100);
        put32(out, versionPos + 4, static_cast<std::uint32_t>(text.size()));
        out.insert(out.end(), text.begin(), text.end());
        // The GD3 offset is relative to 0x14 and points at the "Gd3 " magic.
        put32(out, 0x14, static_cast<std::uint32_t>(start - 0x14));
    }
    // Written last, so the end-of-file offset covers the GD3 block too.
    put32(out, 0x04, static_cast<std::uint32_t>(out.size() - 4));
    return out;
}

std::array<std::string, 11> gd3Names(const std::string& track, const std::string& game) {
    std::array<std::string, 11> names;
    names[0] = track;
    names[2] = game;
    return names;
}

Bytes gzipBytes(const Bytes& data) { return kyrformats::deflateGzip(data); }

}  // namespace formatstest
