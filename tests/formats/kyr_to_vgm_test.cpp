// KYR stream or module to a dual-YM2203 VGM, read back with the project's VGM reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "kyrformats/kyr_to_vgm.hpp"
#include "kyrformats/vgm_reader.hpp"
#include "test_support.hpp"

namespace {

using kyrformats::kyrToVgm;
using kyrformats::readVgmFile;
using kyrtest::Bytes;
using kyrtest::bytes;
using kyrtest::hex;

std::uint32_t field32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | b.at(at + 3) << 24);
}

// The chip writes of a VGM with their frames (time / 735), and its waits.
struct Played {
    std::vector<std::tuple<std::int64_t, int, int, int>> writes;  // frame, chip, register, value
    std::vector<std::uint8_t> otherCodes;
    std::int64_t waits = 0;
};
Played play(const kyrformats::VgmFile& vgm) {
    Played p;
    for (const auto& c : vgm.commands) {
        if (c.code == 0x55 || c.code == 0xA5) {
            p.writes.emplace_back(static_cast<std::int64_t>(c.time / 735), c.code == 0x55 ? 0 : 1, c.reg, c.value);
        } else if (c.code == 0x62) {
            ++p.waits;
        } else {
            p.otherCodes.push_back(c.code);
        }
    }
    return p;
}

// A tagged stream: SSG and noise in frame 0, a note in frame 1, the loop
// point and a chip 1 write in frame 2, frame 3 closed by the end.
const Bytes STREAM = bytes({'K', 'Y', 'R', 'D', 'T', 'u', 'n', 'e', 0, 'M', 'e', 0, 'C', 'a', 'f', 0xC3, 0xA9, 0,
                            0x00, 0x2A, 0x01, 0x01, 0xFD, 0x06, 0x05, 0xFF,
                            0xA4, 0x22, 0xA0, 0x8F, 0x28, 0xF0, 0xFF,
                            0xFA, 0xFD, 0x30, 0x71, 0xFF,
                            0xFB});

TEST(KyrToVgm, StreamHeaderFields) {
    const auto r = kyrToVgm(STREAM);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.kind, kyrformats::KyrKind::stream);
    const Bytes& v = r.vgm;
    EXPECT_EQ(std::string(v.begin(), v.begin() + 4), "Vgm ");
    EXPECT_EQ(field32(v, 0x04), v.size() - 4);
    EXPECT_EQ(field32(v, 0x08), 0x151u);
    EXPECT_EQ(field32(v, 0x44), 3579545u | 0x40000000u);  // bit 30: two chips
    EXPECT_EQ(field32(v, 0x0C), 0u);
    EXPECT_EQ(field32(v, 0x2C), 0u);
    EXPECT_EQ(field32(v, 0x34) + 0x34, 0x80u);
    EXPECT_EQ(field32(v, 0x18), 4u * 735);
    EXPECT_EQ(field32(v, 0x20), 2u * 735);  // loop from frame 2 of 4

    const auto file = readVgmFile(v);
    ASSERT_TRUE(file.ok()) << file.error;
    EXPECT_TRUE(file.endCommandSeen);
    EXPECT_EQ(file.samples, 4u * 735);
    ASSERT_NE(file.header.chip("YM2203"), nullptr);
    EXPECT_TRUE(file.header.chip("YM2203")->second);
    EXPECT_EQ(file.header.chips.size(), 1u);
    EXPECT_EQ(file.gd3.fields[kyrformats::GD3_TRACK], "Tune");
    EXPECT_EQ(file.gd3.fields[kyrformats::GD3_AUTHOR], "Me");
    EXPECT_EQ(file.gd3.fields[kyrformats::GD3_NOTES], "Caf\xC3\xA9");
}

TEST(KyrToVgm, StreamWriteSequenceAndTiming) {
    const auto r = kyrToVgm(STREAM);
    ASSERT_TRUE(r.ok()) << r.error;
    // Mixers first, then each frame's writes in stream order and one 0x62.
    EXPECT_EQ(hex(Bytes(r.vgm.begin() + 0x80, r.vgm.begin() + 0x80 + 32)),
              "55 07 38 A5 07 2F "
              "55 00 2A 55 01 01 A5 06 05 62 "
              "55 A4 22 55 A0 8F 55 28 F0 62 "
              "A5 30 71 62 "
              "62 66");
    const auto file = readVgmFile(r.vgm);
    // The loop offset points at the first command of frame 2.
    ASSERT_TRUE(file.header.loops());
    const auto loop = std::find_if(file.commands.begin(), file.commands.end(),
                                   [&](const auto& c) { return c.offset == file.header.loopStart; });
    ASSERT_NE(loop, file.commands.end());
    EXPECT_EQ(loop->time, 2u * 735);
    EXPECT_EQ(loop->code, 0xA5);
    EXPECT_EQ(r.loopFrame, 2);
}

TEST(KyrToVgm, EmptyRunsAndNoLoopPoint) {
    const auto r = kyrToVgm(bytes({0x28, 0xF0, 0xFE, 0x03, 0x28, 0x00}));  // 1 + 5 empty + the last frame
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.frames, 7);
    EXPECT_FALSE(r.loopFrame);
    EXPECT_EQ(field32(r.vgm, 0x1C), 0u);
    EXPECT_EQ(field32(r.vgm, 0x20), 0u);
    const auto p = play(readVgmFile(r.vgm));
    EXPECT_EQ(p.waits, 7);
    EXPECT_EQ(std::get<0>(p.writes.back()), 6);  // "28 00" in the last frame
}

TEST(KyrToVgm, ClockOption) {
    const auto r = kyrToVgm(STREAM, 4000000);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(field32(r.vgm, 0x44), 4000000u | 0x40000000u);
    EXPECT_FALSE(kyrToVgm(STREAM, 0).ok());
    EXPECT_FALSE(kyrToVgm(STREAM, 0x40000000).ok());
}

TEST(KyrToVgm, OddStreamsStillConvert) {
    // Several loop points: the last one; invalid codes and a cut item: skipped, with notes.
    const auto r = kyrToVgm(bytes({0xFA, 0xFF, 0xFA, 0x20, 0xFF, 0xFA, 0xFF, 0xA4}));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.loopFrame, 2);
    EXPECT_EQ(r.notes.size(), 3u);
    EXPECT_FALSE(kyrToVgm(bytes({'K', 'Y', 'R', 'D', 'a', 0})).ok());
    // An empty file is one empty frame.
    const auto empty = kyrToVgm({});
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.frames, 1);
}

// A stream with notes on all six channels, SSG writes and a loop point,
// compiled by kyrpak: the module's VGM is the stream's FM, one frame later.
class ModuleToVgm : public ::testing::Test {
protected:
    void SetUp() override {
        stream_ = bytes({'K', 'Y', 'R', 'D', 'S', 0, 'A', 0, 'C', 0, 0xFF, 0xFF});
        for (int f = 0; f < 40; ++f) {
            if (f == 25) stream_.push_back(0xFA);
            stream_.insert(stream_.end(), {0x00, static_cast<std::uint8_t>(f), 0x08, 0x0F});  // SSG: never in a module
            for (int chip = 0; chip < 2; ++chip) {
                if (chip == 1) stream_.push_back(0xFD);
                for (int ch = 0; ch < 3; ++ch) {
                    if ((f + ch + 3 * chip) % 4 != 0) continue;
                    const auto c = static_cast<std::uint8_t>(ch);
                    stream_.insert(stream_.end(), {static_cast<std::uint8_t>(0x40 + c), static_cast<std::uint8_t>(f & 0x3F),
                                                   static_cast<std::uint8_t>(0x60 + c), static_cast<std::uint8_t>(f & 0x1F),
                                                   static_cast<std::uint8_t>(0xA4 + c), 0x22,
                                                   static_cast<std::uint8_t>(0xA0 + c), static_cast<std::uint8_t>(0x40 + 3 * f),
                                                   0x28, static_cast<std::uint8_t>(f % 8 == 0 ? c : 0xF0 | c)});
                }
            }
            stream_.push_back(0xFF);
        }
        stream_.push_back(0xFB);
        kyrtest::writeFile(dir_ / "song.kyr", stream_);
        const auto run = kyrtest::runProgram(KYRPAK_EXE, {"song.kyr"}, dir_.path());
        ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
        module_ = kyrtest::readFile(dir_ / "song.kyc");
    }
    kyrtest::ScratchDir dir_;
    Bytes stream_;
    Bytes module_;
};

TEST_F(ModuleToVgm, FmOnlyOneFrameLaterWithTheLoopMark) {
    const auto fromStream = kyrToVgm(stream_);
    const auto fromModule = kyrToVgm(module_);
    ASSERT_TRUE(fromStream.ok() && fromModule.ok()) << fromStream.error << fromModule.error;
    EXPECT_EQ(fromModule.kind, kyrformats::KyrKind::module);
    EXPECT_EQ(fromModule.frames, fromStream.frames + 1);  // the module's leading empty frame
    EXPECT_EQ(fromStream.loopFrame, 27);
    EXPECT_EQ(fromModule.loopFrame, 28);

    const auto s = play(readVgmFile(fromStream.vgm));
    const auto m = play(readVgmFile(fromModule.vgm));
    EXPECT_EQ(m.waits, fromModule.frames);
    EXPECT_EQ(readVgmFile(fromModule.vgm).gd3.fields[kyrformats::GD3_TRACK], "S");

    // No SSG register in the module's VGM.
    for (const auto& [frame, chip, reg, value] : m.writes) EXPECT_GE(reg, 0x10) << "frame " << frame;

    // Key-ons per chip and channel: stream frame j is module frame j + 1.
    std::set<std::tuple<std::int64_t, int, int>> streamOns, moduleOns;
    for (const auto& [frame, chip, reg, value] : s.writes) {
        if (reg == 0x28 && (value & 0xF0) == 0xF0) streamOns.emplace(frame + 1, chip, value & 3);
    }
    for (const auto& [frame, chip, reg, value] : m.writes) {
        if (reg == 0x28 && (value & 0xF0) == 0xF0) moduleOns.emplace(frame, chip, value & 3);
    }
    EXPECT_FALSE(streamOns.empty());
    EXPECT_EQ(moduleOns, streamOns);

    // Every FM register ends with the same value.
    std::map<std::pair<int, int>, int> streamImage, moduleImage;
    for (const auto& [frame, chip, reg, value] : s.writes) {
        if (reg >= 0x30) streamImage[{chip, reg}] = value;
    }
    for (const auto& [frame, chip, reg, value] : m.writes) {
        if (reg >= 0x30) moduleImage[{chip, reg}] = value;
    }
    EXPECT_EQ(moduleImage, streamImage);
}

TEST_F(ModuleToVgm, DamagedModulesAreRefused) {
    Bytes cut(module_.begin(), module_.begin() + static_cast<std::ptrdiff_t>(module_.size() - 1));  // channel 5 loses its end mark
    auto r = kyrToVgm(cut);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(r.vgm.empty());

    Bytes signatureOnly(module_.begin(), module_.begin() + 10);
    EXPECT_FALSE(kyrToVgm(signatureOnly).ok());

    // Any cut or byte flip converts or fails cleanly.
    for (std::size_t i = 10; i < module_.size(); ++i) {
        Bytes flipped = module_;
        flipped[i] ^= 0x5A;
        const auto f = kyrToVgm(flipped);
        if (!f.ok()) {
            EXPECT_TRUE(f.vgm.empty());
        }
        kyrToVgm(Bytes(module_.begin(), module_.begin() + static_cast<std::ptrdiff_t>(i)));
    }
}

}  // namespace
