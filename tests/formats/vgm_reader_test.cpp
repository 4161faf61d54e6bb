// Reading VGM headers, GD3 tags, command lengths and compressed input.
#include <gtest/gtest.h>

#include "kyrformats/gzip.hpp"
#include "kyrformats/vgm_reader.hpp"
#include "test_support.hpp"
#include "vgm_builder.hpp"

namespace {

using formatstest::Bytes;
using formatstest::VgmBuilder;
using kyrformats::readVgmFile;
using kyrformats::readVgmHeader;

// The read range runs from 1.00 to 1.71 inclusive. The cases sit on each side of both edges: 0x100
// and 0x171 are accepted, 0x099 and 0x172 are refused, and 0x200 lies far above the range.
TEST(VgmHeader, VersionsOutsideTheReadRangeAreRefused) {
    struct Case {
        std::uint32_t version;
        bool accepted;
    };
    for (const Case c : {Case{0x100, true}, Case{0x171, true}, Case{0x099, false}, Case{0x172, false}, Case{0x200, false}}) {
        VgmBuilder b;
        b.version = c.version;
        // The header size follows the 1.50 rule, so the data start is always valid and the version
        // alone decides the outcome.
        b.headerSize = c.version >= 0x150 ? 0x80 : 0x40;
        const auto r = readVgmHeader(b.build());
        // Streaming the version in hex names the failing case in the test output.
        EXPECT_EQ(r.header.has_value(), c.accepted) << std::hex << c.version;
        if (!c.accepted) {
            EXPECT_NE(r.errorMessage().find("version"), std::string::npos) << r.errorMessage();
        }
    }
}

TEST(VgmHeader, DataStartFollowsTheVersionAndTheDataOffset) {
    VgmBuilder old;
    old.version = 0x110;
    old.headerSize = 0x40;
    EXPECT_EQ(readVgmHeader(old.build()).header->dataStart, 0x40u);

    VgmBuilder v161;
    v161.version = 0x161;
    v161.headerSize = 0xC0;
    // From 1.50 on, the start comes from the data offset field, which here points past a longer
    // 0xC0 header.
    EXPECT_EQ(readVgmHeader(v161.build()).header->dataStart, 0xC0u);

    // A 1.50 file whose data offset field is 0 starts at 0x40.
    VgmBuilder zero;
    zero.version = 0x150;
    zero.headerSize = 0x40;
    Bytes file = zero.build();
    // Clears all four little-endian bytes of the 32-bit data offset field at 0x34.
    file[0x34] = file[0x35] = file[0x36] = file[0x37] = 0;
    EXPECT_EQ(readVgmHeader(file).header->dataStart, 0x40u);

    // An offset beyond the file is an error, not a read beyond it.
    Bytes beyond = v161.build();
    // Only the two low bytes change, so the field reads 0xFFF0. Counted from 0x34 that is 0x10024,
    // far past the end, the same value the refusal text in RefusalsInTheirOwnWords names.
    beyond[0x34] = 0xF0, beyond[0x35] = 0xFF;
    const auto r = readVgmHeader(beyond);
    EXPECT_FALSE(r.header);
    EXPECT_NE(r.errorMessage().find("beyond the end"), std::string::npos) << r.errorMessage();
}

TEST(VgmHeader, ChipClocksAreReadOnlyWhereTheHeaderHasThem) {
    // A 1.51 file with data at 0x40: the YM2203 field at 0x44 is data, not a clock.
    VgmBuilder shortHeader;
    shortHeader.version = 0x151;
    shortHeader.headerSize = 0x40;
    // Eight one-byte 0x62 waits fill 0x40 to 0x47. The four bytes at 0x44 are then nonzero and
    // would pass for a clock if the reader took them from past the header.
    shortHeader.cmd({0x62, 0x62, 0x62, 0x62, 0x62, 0x62, 0x62, 0x62});
    EXPECT_EQ(readVgmHeader(shortHeader.build()).header->chip("YM2203"), nullptr);

    VgmBuilder dual;
    // Bit 30 on the YM2612 clock marks a second chip, and the field at 0x30 adds a YM2151 clock.
    dual.set(0x2C, 7670453 | 0x40000000u).set(0x30, 3579545);
    const auto h = *readVgmHeader(dual.build()).header;
    ASSERT_NE(h.chip("YM2612"), nullptr);
    // The second-chip flag is reported through `second` and stripped from the clock, which reads
    // back as plain 7670453.
    EXPECT_TRUE(h.chip("YM2612")->second);
    EXPECT_EQ(h.chip("YM2612")->clock, 7670453u);
    EXPECT_NE(h.chip("YM2151"), nullptr);

    // Before 1.10 the clock at 0x10 belongs to the log's FM chip.
    VgmBuilder v100;
    v100.version = 0x100;
    v100.headerSize = 0x40;
    // Replaces the default fields, so 0x2C is unset and the only FM clock is the one at 0x10.
    v100.fields = {{0x0C, 3579545}, {0x10, 7670453}};
    const auto old = *readVgmHeader(v100.build()).header;
    // The field that names a YM2413 from 1.10 on names the YM2612 here.
    EXPECT_NE(old.chip("YM2612"), nullptr);
    EXPECT_EQ(old.chip("YM2413"), nullptr);
}

TEST(VgmHeader, NotAVgmOrCutOff) {
    // Five bytes carry the signature but stop inside the header. Four bytes of another signature
    // are not a VGM. Empty input yields no header.
    EXPECT_NE(readVgmHeader(kyrtest::bytes({'V', 'g', 'm', ' ', 0})).errorMessage().find("cut off"), std::string::npos);
    EXPECT_NE(readVgmHeader(kyrtest::bytes({'G', 'Y', 'M', 'X'})).errorMessage().find("not a VGM"), std::string::npos);
    EXPECT_FALSE(readVgmHeader({}).header);
}

// The header's refusals, each in the words vgm2gym and kyr info print.
TEST(VgmHeader, RefusalsInTheirOwnWords) {
    using kyrformats::VgmReadError;
    VgmBuilder v161;
    v161.version = 0x161;
    v161.headerSize = 0xC0;
    Bytes beyond = v161.build();
    beyond[0x34] = 0xF0, beyond[0x35] = 0xFF;
    Bytes inside = v161.build();
    // An offset of 4 counted from 0x34 gives 0x38, which falls inside the fixed header.
    inside[0x34] = 0x04, inside[0x35] = 0x00;
    VgmBuilder v172;
    // Left at the default header size, so the version is the only fault.
    v172.version = 0x172;
    struct Case {
        Bytes file;
        VgmReadError error;
        const char* text;
    };
    const std::vector<Case> cases = {
        {kyrtest::bytes({'G', 'Y', 'M', 'X'}), VgmReadError::notVgm, "not a VGM file (no \"Vgm \" signature)"},
        {{}, VgmReadError::notVgm, "not a VGM file (no \"Vgm \" signature)"},
        {kyrtest::bytes({'V', 'g', 'm', ' ', 0}), VgmReadError::headerCutOff, "the VGM header is cut off"},
        {v172.build(), VgmReadError::unknownVersion, "VGM version 1.72 is not one of 1.00 to 1.71"},
        {beyond, VgmReadError::dataOffsetBeyondEnd, "the data offset 0x10024 lies beyond the end of the file"},
        {inside, VgmReadError::dataOffsetInsideHeader, "the data offset 0x38 lies inside the fixed header"},
    };
    // Each case must give no header, the exact error enum and the exact text. readVgmFile must
    // stop at the header with the same words.
    for (const auto& c : cases) {
        const auto header = readVgmHeader(c.file);
        EXPECT_FALSE(header.header) << c.text;
        EXPECT_EQ(header.error, c.error) << c.text;
        EXPECT_EQ(header.errorMessage(), c.text);
        // The whole-file reader stops with the same error.
        const auto file = readVgmFile(c.file);
        EXPECT_EQ(file.errorMessage(), c.text);
    }
}

// A command's time is the number of samples elapsed before it starts, so a wait's own length shows
// in the time of the next command.
TEST(VgmCommands, LengthsTimesAndOperands) {
    VgmBuilder b;
    b.version = 0x160;
    b.cmd({0x52, 0x28, 0xF0})               // YM2612 port 0
        .cmd({0x4F, 0xFF})                  // Game Gear stereo: 2 bytes
        .cmd({0x40, 0x01, 0x02})            // reserved, 3 bytes from 1.60 on
        .cmd({0x73})                        // 4 samples
        .cmd({0x61, 0x10, 0x00})            // 16 samples
        .cmd({0x90, 0, 0, 0, 0})            // DAC stream setup: 5 bytes
        .cmd({0x93, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
        .cmd({0xC0, 1, 2, 3})
        .cmd({0xE1, 1, 2, 3, 4})
        .cmd({0x63})
        .cmd({0x53, 0xA4, 0x22});
    const auto file = readVgmFile(b.build());
    ASSERT_TRUE(file.ok()) << file.errorMessage();
    std::vector<std::size_t> lengths;
    std::vector<std::uint64_t> times;
    for (const auto& c : file.commands) {
        lengths.push_back(c.length);
        times.push_back(c.time);
    }
    // Twelve entries: the eleven commands given plus the one-byte 0x66 end command that the
    // builder appends.
    EXPECT_EQ(lengths, (std::vector<std::size_t>{3, 2, 3, 1, 3, 5, 11, 4, 5, 1, 3, 1}));
    // 0x73 waits 4 (0x7n waits n + 1) and the 0x61 operand is little-endian 16, reaching 20. 0x63
    // waits 882, so the last two commands sit at 20 + 882 = 902.
    EXPECT_EQ(times, (std::vector<std::uint64_t>{0, 0, 0, 0, 4, 20, 20, 20, 20, 20, 902, 902}));
    // Entry 10 is the 0x53 port-1 write; its two operands fill reg and value.
    EXPECT_EQ(file.commands[10].reg, 0xA4);
    EXPECT_EQ(file.commands[10].value, 0x22);
    EXPECT_TRUE(file.endCommandSeen);
    EXPECT_EQ(file.samples, 902u);

    // Before 1.60, 0x40-0x4E take one operand.
    const Bytes two = {0x40, 0x00};
    // The third argument is the version, so the same code reads as 3 bytes at 0x171 and as 2 bytes
    // at 0x151.
    EXPECT_EQ(kyrformats::vgmCommandLength(two, 0, 0x151), 2u);
}

// One case at each edge of the command ranges, unknown commands included.
TEST(VgmCommands, LengthAtEachEdgeOfTheCommandRanges) {
    // A length of 0 marks a code the reader does not know. 0x67 is left out because its length
    // depends on the block size it carries.
    const struct {
        int code;
        std::size_t length;
    } cases[] = {{0x00, 0}, {0x2F, 0}, {0x30, 2}, {0x3F, 2}, {0x40, 3}, {0x4E, 3},  {0x4F, 2}, {0x50, 2},
                 {0x51, 3}, {0x5F, 3}, {0x60, 0}, {0x61, 3}, {0x62, 1}, {0x63, 1},  {0x64, 4}, {0x65, 0},
                 {0x66, 1}, {0x68, 12}, {0x69, 0}, {0x6F, 0}, {0x70, 1}, {0x8F, 1}, {0x90, 5}, {0x91, 5},
                 {0x92, 6}, {0x93, 11}, {0x94, 2}, {0x95, 5}, {0x96, 0}, {0x9F, 0}, {0xA0, 3}, {0xBF, 3},
                 {0xC0, 4}, {0xDF, 4}, {0xE0, 5}, {0xFF, 5}};
    for (const auto& c : cases) {
        // Sixteen zero bytes cover the longest fixed length, 12, so the end of the buffer never
        // shortens a length.
        Bytes command(16, 0);
        command[0] = static_cast<std::uint8_t>(c.code);
        EXPECT_EQ(kyrformats::vgmCommandLength(command, 0, 0x171), c.length) << "command " << c.code;
    }
}

// Only type 0x00 blocks join the bank, appended in order. 0x8n reads the byte at the seek
// position, advances the position by one and waits n samples. 0xE0 sets the position from its
// 32-bit operand.
TEST(VgmCommands, DacBytesComeFromTheDataBlocksAndTheSeekPosition) {
    VgmBuilder b;
    b.cmd({0x67, 0x66, 0x00, 3, 0, 0, 0, 0x11, 0x22, 0x33})  // PCM bank 11 22 33
        .cmd({0x67, 0x66, 0x01, 2, 0, 0, 0, 0xEE, 0xEE})     // another type: not in the bank
        .cmd({0x67, 0x66, 0x00, 1, 0, 0, 0, 0x44})           // appended: 11 22 33 44
        .cmd({0x81})                                        // 0x11, 1 sample
        .cmd({0xE0, 3, 0, 0, 0})
        .cmd({0x80})                                        // 0x44
        .cmd({0x82});                                       // beyond the bank
    const auto file = readVgmFile(b.build());
    ASSERT_TRUE(file.ok()) << file.errorMessage();
    std::vector<int> dac;
    for (const auto& c : file.commands) {
        // -1 stands for a 0x8n command that had no bank byte to read.
        if (c.code >= 0x80 && c.code <= 0x8F) dac.push_back(c.hasDacByte ? c.value : -1);
    }
    // 0x81 reads position 0. The seek to 3 gives 0x44 to 0x80. 0x82 then stands at position 4,
    // past the four-byte bank.
    EXPECT_EQ(dac, (std::vector<int>{0x11, 0x44, -1}));
    // The 0x8n waits sum to 1 + 0 + 2.
    EXPECT_EQ(file.samples, 3u);
}

TEST(VgmCommands, MalformedDataEndsTheReadWithAnError) {
    using kyrformats::VgmReadError;
    struct Case {
        Bytes data;
        VgmReadError error;
        const char* message;
    };
    // Offsets count from the start of the file, and data begins at 0x80 with the default header,
    // so a leading 0x62 moves the fault to 0x81. The 0xFFFF block size outruns the two bytes that
    // follow it, and a 0x67 must be followed by 0x66.
    const std::vector<Case> cases = {
        {{0x62, 0x00}, VgmReadError::unknownCommand, "unknown VGM command 0x00 at offset 0x81"},
        {{0x65}, VgmReadError::unknownCommand, "unknown VGM command 0x65 at offset 0x80"},
        {{0x62, 0x52, 0x28}, VgmReadError::commandCutOff, "command 0x52 at offset 0x81 is cut off"},
        {{0x67, 0x66, 0x00, 0xFF, 0xFF, 0x00, 0x00, 1, 2}, VgmReadError::commandCutOff,
         "command 0x67 at offset 0x80 is cut off"},
        {{0x62, 0x67, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, VgmReadError::blockWithoutMarker,
         "data block at offset 0x81 lacks its 0x66 marker"},
    };
    for (const auto& c : cases) {
        VgmBuilder b;
        b.data = c.data;
        // No 0x66 is appended, so the malformed bytes end the command data.
        b.endCommand = false;
        const auto file = readVgmFile(b.build());
        EXPECT_EQ(file.error, c.error) << c.message;
        EXPECT_EQ(file.errorMessage(), c.message);
    }
}

// The two waits are followed directly by the GD3 tag. The reader must stop there rather than parse
// the tag as commands, and must still read the tag.
TEST(VgmCommands, WithoutEndCommandTheTagEndsTheCommands) {
    VgmBuilder b;
    b.cmd({0x62, 0x62});
    b.endCommand = false;
    b.gd3 = formatstest::gd3Names("Song", "Game");
    const auto file = readVgmFile(b.build());
    EXPECT_TRUE(file.ok()) << file.errorMessage();
    EXPECT_FALSE(file.endCommandSeen);
    EXPECT_EQ(file.commands.size(), 2u);
    EXPECT_EQ(file.gd3.fields[0], "Song");
}

// GD3 strings are stored as UTF-16 and handed back as UTF-8. pick falls back to the Japanese field
// when the English one is empty.
TEST(Gd3, Utf16TextAndTheJapaneseFallback) {
    VgmBuilder b;
    std::array<std::string, 11> names{};
    names[0] = "Caf\xC3\xA9 \xF0\x9F\x8E\xB5";  // "Café 🎵": two bytes and a surrogate pair in UTF-16
    names[3] = "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0";  // only the Japanese game name
    names[10] = "notes";
    b.gd3 = names;
    const auto file = readVgmFile(b.build());
    ASSERT_TRUE(file.gd3.present);
    // The round trip must keep both the two-byte character and the surrogate pair intact.
    EXPECT_EQ(file.gd3.pick(kyrformats::GD3_TRACK), names[0]);
    // Field 2, the English game name, is empty, so pick returns field 3.
    EXPECT_EQ(file.gd3.pick(kyrformats::GD3_GAME), names[3]);
    EXPECT_EQ(file.gd3.fields[kyrformats::GD3_NOTES], "notes");
}

TEST(Gd3, CutTagsAndBadPointersReadSafely) {
    VgmBuilder b;
    b.gd3 = formatstest::gd3Names("A long track name", "Game");
    const Bytes whole = b.build();
    // Tries every prefix from the whole file down to 0x81 bytes, so each cut point inside the
    // commands and the tag is covered.
    for (std::size_t cut = whole.size(); cut > 0x80; --cut) {
        Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        const auto file = readVgmFile(part);  // never reads beyond `part`
        if (file.gd3.present) {
            // A cut tag may give a shorter or partial name, but never more than the 17 bytes of
            // the original track name.
            EXPECT_LE(file.gd3.fields[0].size(), 17u);
        }
    }
    Bytes wild = whole;
    // Writes 0x7FFFFFF0 into the GD3 offset field at 0x14, pointing far beyond the file; the tag
    // is then reported absent.
    wild[0x14] = 0xF0, wild[0x15] = 0xFF, wild[0x16] = 0xFF, wild[0x17] = 0x7F;
    EXPECT_FALSE(readVgmFile(wild).gd3.present);
}

// Builds 2048 files: each code followed by zero to seven 0xFF bytes, with no end command. Whatever
// the reader makes of them, no command it returns may extend past the file.
TEST(VgmCommands, HostileBytesNeverCrashOrHang) {
    // Every byte value in every command position, after a valid header.
    for (int code = 0; code < 256; ++code) {
        for (std::size_t tail = 0; tail < 8; ++tail) {
            VgmBuilder b;
            b.endCommand = false;
            b.data.push_back(static_cast<std::uint8_t>(code));
            for (std::size_t i = 0; i < tail; ++i) b.data.push_back(0xFF);
            const Bytes bytes = b.build();
            const auto file = readVgmFile(bytes);
            for (const auto& c : file.commands) EXPECT_LE(c.offset + c.length, bytes.size());
        }
    }
}

TEST(Gzip, InflatesWhatZlibCompressed) {
    VgmBuilder b;
    // Each pass adds four bytes, a write and a one-frame wait, making the plain file large and
    // repetitive enough to compress.
    for (int i = 0; i < 1000; ++i) b.cmd({0x52, 0x28, i & 0xFF, 0x62});
    const Bytes plain = b.build();
    const Bytes packed = formatstest::gzipBytes(plain);
    ASSERT_TRUE(kyrformats::isGzip(packed));
    const auto r = kyrformats::inflateGzip(packed);
    ASSERT_TRUE(r.ok()) << r.errorMessage();
    EXPECT_EQ(r.bytes, plain);

    // Two members in a row inflate to both contents.
    Bytes twice = packed;
    // Concatenating the member with itself forms a two-member gzip stream.
    twice.insert(twice.end(), packed.begin(), packed.end());
    const auto both = kyrformats::inflateGzip(twice);
    ASSERT_TRUE(both.ok()) << both.errorMessage();
    EXPECT_EQ(both.bytes.size(), 2 * plain.size());
}

TEST(Gzip, CutDamagedAndOversizedInputGiveErrors) {
    // 100000 identical bytes compress to a small member, so the cap test below can exceed 50000
    // while the packed input stays small.
    const Bytes plain(100000, 0x62);
    const Bytes packed = formatstest::gzipBytes(plain);
    // Cuts inside the gzip header, early in the data, halfway and one byte short of the end. Each
    // must fail and return no bytes.
    for (const std::size_t cut : {std::size_t{2}, std::size_t{10}, packed.size() / 2, packed.size() - 1}) {
        const Bytes part(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
        const auto r = kyrformats::inflateGzip(part);
        EXPECT_FALSE(r.ok()) << "cut at " << cut;
        EXPECT_TRUE(r.bytes.empty());
    }
    Bytes damaged = packed;
    // Inverting two bytes early in the member damages the stream.
    damaged[12] ^= 0xFF;
    damaged[13] ^= 0xFF;
    EXPECT_FALSE(kyrformats::inflateGzip(damaged).ok());

    // The second argument caps the inflated size; 100000 bytes exceed a cap of 50000.
    const auto capped = kyrformats::inflateGzip(packed, 50000);
    EXPECT_FALSE(capped.ok());
    EXPECT_NE(capped.errorMessage().find("exceeds"), std::string::npos) << capped.errorMessage();
}

TEST(Gzip, ErrorsInTheirOwnWords) {
    using kyrformats::InflateError;
    // 3 MiB of one byte value, so the 2 MiB cap below is crossed.
    const Bytes packed = formatstest::gzipBytes(Bytes(3 << 20, 0x62));
    Bytes otherMethod = packed;
    otherMethod[2] = 7;  // deflate is method 8
    struct Case {
        Bytes data;
        std::size_t limit;
        InflateError error;
        const char* text;
    };
    // A 20-byte prefix ends mid-stream. The cap is printed in MiB, so 2 << 20 bytes reads as 2
    // MiB.
    const std::vector<Case> cases = {
        {Bytes(packed.begin(), packed.begin() + 20), kyrformats::MAX_INFLATED_SIZE, InflateError::cutOff,
         "the compressed data is cut off"},
        {otherMethod, kyrformats::MAX_INFLATED_SIZE, InflateError::damaged,
         "the compressed data is damaged (unknown compression method)"},
        {packed, std::size_t{2} << 20, InflateError::tooLarge, "the inflated data exceeds 2 MiB"},
    };
    for (const auto& c : cases) {
        const auto r = kyrformats::inflateGzip(c.data, c.limit);
        EXPECT_EQ(r.error, c.error) << c.text;
        EXPECT_EQ(r.errorMessage(), c.text);
    }
    // zlib's own failures, and damage it has no words for.
    EXPECT_EQ(kyrformats::inflateErrorMessage(InflateError::cannotStart), "zlib could not start inflating");
    EXPECT_EQ(kyrformats::inflateErrorMessage(InflateError::cannotRestart), "zlib could not restart inflating");
    EXPECT_EQ(kyrformats::inflateErrorMessage(InflateError::damaged), "the compressed data is damaged");
}

}  // namespace
