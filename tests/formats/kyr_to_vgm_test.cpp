// KYR stream or module to a dual-YM2203 VGM, read back with the project's VGM reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "kyr/ssg_voice.hpp"
#include "kyrformats/kyr_to_vgm.hpp"
#include "kyrformats/vgm_reader.hpp"
#include "kyrpak/module_compiler.hpp"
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

// The commands of one frame of a VGM (its 0x62 left out), in hex.
std::string frameText(const Bytes& vgm, std::int64_t frame) {
    const auto file = readVgmFile(vgm);
    Bytes out;
    for (const auto& c : file.commands) {
        if (static_cast<std::int64_t>(c.time / 735) != frame || c.code == 0x62 || c.code == 0x66) continue;
        out.insert(out.end(), vgm.begin() + static_cast<std::ptrdiff_t>(c.offset),
                   vgm.begin() + static_cast<std::ptrdiff_t>(c.offset + c.length));
    }
    return hex(out);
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
    ASSERT_TRUE(r.ok()) << r.errorMessage();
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
    ASSERT_TRUE(file.ok()) << file.errorMessage();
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
    ASSERT_TRUE(r.ok()) << r.errorMessage();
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
    ASSERT_TRUE(r.ok()) << r.errorMessage();
    EXPECT_EQ(r.frames, 7);
    EXPECT_FALSE(r.loopFrame);
    EXPECT_EQ(field32(r.vgm, 0x1C), 0u);
    EXPECT_EQ(field32(r.vgm, 0x20), 0u);
    const auto p = play(readVgmFile(r.vgm));
    EXPECT_EQ(p.waits, 7);
    EXPECT_EQ(std::get<0>(p.writes.back()), 6);  // "28 00" in the last frame
}

TEST(KyrToVgm, KeyWritesComeAfterTheFramesOtherWrites) {
    // Key-ons first in the stream, as kyrconv writes a frame; key-off alone in the next.
    const auto r = kyrToVgm(bytes({0x28, 0xF0, 0xB0, 0x07, 0x40, 0x10, 0xFD, 0x28, 0xF1, 0x30, 0x71, 0xFF,
                                   0x28, 0x00, 0xA4, 0x22, 0xA0, 0x8F, 0xFB}));
    ASSERT_TRUE(r.ok()) << r.errorMessage();
    EXPECT_EQ(frameText(r.vgm, 0), "55 07 38 A5 07 2F 55 B0 07 55 40 10 A5 30 71 55 28 F0 A5 28 F1");  // mixers first
    EXPECT_EQ(frameText(r.vgm, 1), "55 A4 22 55 A0 8F 55 28 00");
}

// kyrconv's stream of a GYM with a header: two empty frames, then the
// lead-in frame with every SSG register at the PSG's reset state (tone
// periods 0, levels 15; chip 1: noise period 0, level 15), then the song.
const Bytes LEAD_IN = bytes({0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00,
                             0x08, 0x0F, 0x09, 0x0F, 0x0A, 0x0F, 0xFD, 0x06, 0x00, 0x09, 0x0F, 0xFF});
const char* const LEAD_IN_HELD = "55 00 00 55 01 00 55 02 00 55 03 00 55 04 00 55 05 00 55 08 00 55 09 00 55 0A 00 A5 06 00 A5 09 00";

Bytes withLeadIn(std::initializer_list<std::uint8_t> song) {
    Bytes s = LEAD_IN;
    s.insert(s.end(), song);
    s.insert(s.end(), {0xFF, 0x28, 0x00, 0xFB});  // and one more frame
    return s;
}

TEST(KyrToVgm, SsgVoicesTheSongNeverSetStaySilent) {
    struct Case {
        const char* what;
        Bytes stream;
        const char* frame3;  // the song's first frame in the VGM
        const char* noted;  // the voices named as held beyond the song's first frame
    };
    const std::vector<Case> cases = {
        {"FM only: every voice stays silent", withLeadIn({0xA4, 0x22, 0xA0, 0x8F, 0x28, 0xF0}),
         "55 A4 22 55 A0 8F 55 28 F0", "chip 0 A never, chip 0 B never, chip 0 C never, chip 1 B (noise) never"},
        {"a tone period brings the voice's level along, right after it", withLeadIn({0x00, 0x2A, 0x01, 0x01}),
         "55 00 2A 55 08 0F 55 01 01", "chip 0 B never, chip 0 C never, chip 1 B (noise) never"},
        {"noise from the first frame, by its level", withLeadIn({0xFD, 0x09, 0x0C}), "A5 09 0C",
         "chip 0 A never, chip 0 B never, chip 0 C never"},
        {"noise from the first frame, by its period at full level", withLeadIn({0xFD, 0x06, 0x04}), "A5 06 04 A5 09 0F",
         "chip 0 A never, chip 0 B never, chip 0 C never"},
        {"a tone period on chip 1 is not the noise's", withLeadIn({0xFD, 0x02, 0x10}), "A5 02 10",
         "chip 0 A never, chip 0 B never, chip 0 C never, chip 1 B (noise) never"},
    };
    for (const auto& c : cases) {
        const auto r = kyrToVgm(c.stream);
        ASSERT_TRUE(r.ok()) << c.what << ": " << r.errorMessage();
        EXPECT_EQ(frameText(r.vgm, 2), LEAD_IN_HELD) << c.what;
        EXPECT_EQ(frameText(r.vgm, 3), c.frame3) << c.what;
        EXPECT_EQ(frameText(r.vgm, 4), "55 28 00") << c.what;
        ASSERT_FALSE(r.notes.empty()) << c.what;
        EXPECT_EQ(r.notes.back().substr(r.notes.back().find(": ") + 2), c.noted) << c.what;
    }
    // A noise that starts later is named with its frame; voices all set in the
    // song's first frame need no note.
    Bytes later = withLeadIn({0x08, 0x00, 0x09, 0x00, 0x0A, 0x00, 0xFF, 0xFF, 0xFD, 0x09, 0x0A});
    EXPECT_EQ(kyrToVgm(later).notes.back(),
              "SSG voices silent from the lead-in (frame 2) until the stream sets them: chip 1 B (noise) from frame 5");
    EXPECT_TRUE(kyrToVgm(withLeadIn({0x08, 0x00, 0x09, 0x00, 0x0A, 0x00, 0xFD, 0x09, 0x00})).notes.empty());

    // Turned off, the lead-in plays as written.
    kyrformats::PreviewOptions asWritten;
    asWritten.streamSong.holdLeadInLevels = false;
    const auto plain = kyrToVgm(withLeadIn({}), asWritten);
    EXPECT_EQ(frameText(plain.vgm, 2),
              "55 00 00 55 01 00 55 02 00 55 03 00 55 04 00 55 05 00 55 08 0F 55 09 0F 55 0A 0F A5 06 00 A5 09 0F");
    EXPECT_TRUE(plain.notes.empty());

    // A lead-in that holds the song's own values (a GYM without the zero run
    // before its commands) keeps them: here a noise level 12 and a tone on B.
    Bytes own = LEAD_IN;
    own[own.size() - 2] = 0x0C;  // chip 1's level 9
    own[9] = 0x40;               // chip 0's register 3: B's coarse period
    const auto kept = kyrToVgm(own);
    EXPECT_EQ(frameText(kept.vgm, 2),
              "55 00 00 55 01 00 55 02 00 55 03 40 55 04 00 55 05 00 55 08 00 55 09 0F 55 0A 00 A5 06 00 A5 09 0C");
}

// The writes of a VGM with their samples: sample, chip, register, value.
std::vector<std::tuple<std::uint64_t, int, int, int>> timedWrites(const Bytes& vgm) {
    std::vector<std::tuple<std::uint64_t, int, int, int>> out;
    for (const auto& c : readVgmFile(vgm).commands) {
        if (c.code == 0x55 || c.code == 0xA5) out.emplace_back(c.time, c.code == 0x55 ? 0 : 1, c.reg, c.value);
    }
    return out;
}

TEST(KyrToVgm, WriteSpacingSpreadsEachChipsWritesInSongOrder) {
    // At 1.5 MHz, 10000 chip clocks are 294 samples: chip 0's four writes of
    // frame 0 run into frame 1 and delay its write there; chip 1 keeps time.
    const Bytes stream = bytes({0xA4, 0x22, 0xA0, 0x8F, 0x28, 0x00, 0x28, 0xF0, 0xFD, 0x30, 0x71, 0xFF,
                                0xFA, 0x40, 0x10, 0xFD, 0x31, 0x72, 0xFF, 0xFB});
    kyrformats::PreviewOptions options;
    options.clock = *kyr::TargetClock::fromHz(1500000);
    options.writeSpacing = 10000;
    const auto r = kyrToVgm(stream, options);
    ASSERT_TRUE(r.ok()) << r.errorMessage();
    using W = std::tuple<std::uint64_t, int, int, int>;
    const std::vector<W> expected = {
        {0, 0, 0x07, 0x38}, {0, 1, 0x07, 0x2F},                    // the mixers, before frame 0
        {0, 0, 0xA4, 0x22}, {0, 1, 0x30, 0x71}, {294, 0, 0xA0, 0x8F},
        {588, 0, 0x28, 0x00}, {735, 1, 0x31, 0x72}, {882, 0, 0x28, 0xF0},  // key-off, key-on in song order
        {1176, 0, 0x40, 0x10}};
    EXPECT_EQ(timedWrites(r.vgm), expected);
    EXPECT_EQ(r.frames, 3);  // the end closes an empty frame 2
    EXPECT_EQ(field32(r.vgm, 0x18), 2205u);
    const auto file = readVgmFile(r.vgm);
    ASSERT_TRUE(file.header.loops());
    const auto loop = std::find_if(file.commands.begin(), file.commands.end(),
                                   [&](const auto& c) { return c.offset == file.header.loopStart; });
    ASSERT_NE(loop, file.commands.end());
    EXPECT_EQ(loop->time, 735u);  // frame 1's first sample, inside chip 0's spilled writes
    EXPECT_EQ(field32(r.vgm, 0x20), 1470u);

    // Without spacing, the same writes at each frame's first sample, keys last.
    options.writeSpacing = 0;
    const auto atOnce = kyrToVgm(stream, options);
    ASSERT_TRUE(atOnce.ok());
    EXPECT_EQ(frameText(atOnce.vgm, 0), "55 07 38 A5 07 2F 55 A4 22 55 A0 8F A5 30 71 55 28 00 55 28 F0");

    // A spacing that runs the song past what a VGM holds is refused.
    // At 1 MHz the longest spacing is 4410 samples: 2^20 writes need 27 hours.
    options.clock = *kyr::TargetClock::fromHz(1000000);
    options.writeSpacing = kyrformats::MAX_WRITE_SPACING;
    Bytes dense;
    for (int i = 0; i < (1 << 20); ++i) dense.insert(dense.end(), {0x40, static_cast<std::uint8_t>(i & 0x7F)});
    const auto refused = kyrToVgm(dense, options);
    EXPECT_EQ(refused.error, kyrformats::KyrToVgmError::tooLongSpaced);
    EXPECT_EQ(refused.errorMessage(), "with writes 100000 chip clocks apart the song runs longer than a VGM holds");
    dense.resize(2 << 18);  // 2^18 writes: 7 hours
    EXPECT_TRUE(kyrToVgm(dense, options).ok());
}

TEST(KyrToVgm, ClockOption) {
    const auto r = kyrToVgm(STREAM, *kyr::TargetClock::fromHz(4000000));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(field32(r.vgm, 0x44), 4000000u | 0x40000000u);
    EXPECT_EQ(field32(kyrToVgm(STREAM).vgm, 0x44), 3579545u | 0x40000000u);
}

TEST(KyrToVgm, OddStreamsStillConvert) {
    // Several loop points: the last one; invalid codes and a cut item: skipped, with notes.
    const auto r = kyrToVgm(bytes({0xFA, 0xFF, 0xFA, 0x20, 0xFF, 0xFA, 0xFF, 0xA4}));
    ASSERT_TRUE(r.ok()) << r.errorMessage();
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
        module_ = compile(stream_);
    }
    // The module kyrpak makes of `stream`.
    Bytes compile(const Bytes& stream) {
        kyrtest::writeFile(dir_ / "song.kyr", stream);
        const auto run = kyrtest::runProgram(KYRPAK_EXE, {"song.kyr"}, dir_.path());
        EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
        return kyrtest::readFile(dir_ / "song.kyc");
    }
    kyrtest::ScratchDir dir_;
    Bytes stream_;
    Bytes module_;
};

TEST_F(ModuleToVgm, FmOnlyOneFrameLaterWithTheLoopMark) {
    const auto fromStream = kyrToVgm(stream_);
    const auto fromModule = kyrToVgm(module_);
    ASSERT_TRUE(fromStream.ok() && fromModule.ok()) << fromStream.errorMessage() << fromModule.errorMessage();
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

TEST_F(ModuleToVgm, KeyWritesComeLastInEveryFrame) {
    for (const Bytes& input : {module_, stream_}) {
        const auto r = kyrToVgm(input);
        ASSERT_TRUE(r.ok()) << r.errorMessage();
        std::int64_t keyFrame = -1;
        int keys = 0;
        for (const auto& [frame, chip, reg, value] : play(readVgmFile(r.vgm)).writes) {
            if (reg == 0x28) {
                keyFrame = frame;
                ++keys;
            } else {
                EXPECT_NE(frame, keyFrame) << "register " << reg << " after a key write in frame " << frame;
            }
        }
        EXPECT_GT(keys, 10);
    }
}

TEST_F(ModuleToVgm, SpacedWritesAreThePlayersWritesInItsOrder) {
    // Each chip receives the replay's writes of every frame in the player's
    // order (per channel key-off, registers, key-on), 192 clocks apart.
    kyrformats::PreviewOptions options;
    options.clock = *kyr::TargetClock::fromHz(1500000);
    options.writeSpacing = 192;
    const auto spaced = kyrToVgm(module_, options);
    ASSERT_TRUE(spaced.ok()) << spaced.errorMessage();
    const auto song = kyrformats::songFromModule(module_);
    ASSERT_TRUE(song.ok());
    const auto written = timedWrites(spaced.vgm);
    for (int chip = 0; chip < 2; ++chip) {
        std::vector<std::tuple<std::int64_t, int, int>> replayed, heard;
        for (const auto& fw : song.song.writes) {
            if (fw.write.chip == chip) replayed.emplace_back(fw.frame, fw.write.reg, fw.write.value);
        }
        std::uint64_t previous = 0;
        bool first = true;
        for (const auto& [sample, c, reg, value] : written) {
            if (c != chip) continue;
            heard.emplace_back(static_cast<std::int64_t>(sample / 735), reg, value);
            if (!first && sample / 735 == previous / 735) {
                EXPECT_GE(sample - previous, 5u);  // 192 clocks: 5.6 samples
            }
            previous = sample;
            first = false;
        }
        EXPECT_EQ(heard, replayed) << "chip " << chip;
    }
}

TEST_F(ModuleToVgm, LoopsOnlyWhereTheSongLoops) {
    using Kind = kyrformats::LoopChoice::Kind;
    Bytes noLoop = stream_;
    noLoop.erase(std::find(noLoop.begin() + 12, noLoop.end(), 0xFA));
    Bytes loopAtZero = noLoop;
    loopAtZero.insert(loopAtZero.begin() + 10, 0xFA);  // before the first item: frame 0
    const Bytes moduleNoLoop = compile(noLoop);
    const Bytes moduleLoopAtZero = compile(loopAtZero);
    ASSERT_FALSE(moduleNoLoop.empty());

    struct Case {
        const char* what;
        const Bytes* input;
        kyrformats::LoopChoice loop;
        const Bytes* stream;
        std::optional<std::int64_t> loopFrame;
    };
    const std::vector<Case> cases = {
        {"a module with a loop mark after frame 1 loops there", &module_, {}, nullptr, 28},
        {"a module of a stream without loop point does not loop", &moduleNoLoop, {}, nullptr, std::nullopt},
        {"nor one of a stream that loops from frame 0: alone, it cannot tell", &moduleLoopAtZero, {}, nullptr, std::nullopt},
        {"given its stream, it can", &moduleLoopAtZero, {}, &loopAtZero, 1},
        {"the stream's loop point", &module_, {}, &stream_, 28},
        {"the stream's lack of one", &moduleNoLoop, {}, &noLoop, std::nullopt},
        {"--loop takes a stream frame: module frame + 1", &moduleNoLoop, {Kind::streamFrame, 10}, nullptr, 11},
        {"--loop on a stream", &noLoop, {Kind::streamFrame, 10}, nullptr, 10},
        {"--no-loop", &module_, {Kind::none, 0}, &stream_, std::nullopt},
        {"--no-loop on a stream", &stream_, {Kind::none, 0}, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        kyrformats::PreviewOptions options;
        options.loop = c.loop;
        if (c.stream) options.stream = std::span<const std::uint8_t>(*c.stream);
        const auto r = kyrToVgm(*c.input, options);
        ASSERT_TRUE(r.ok()) << c.what << ": " << r.errorMessage();
        EXPECT_EQ(r.loopFrame, c.loopFrame) << c.what;
        const auto file = readVgmFile(r.vgm);
        EXPECT_EQ(file.header.loops(), c.loopFrame.has_value()) << c.what;
        if (c.loopFrame) {
            EXPECT_EQ(file.header.loopSamples, (r.frames - *c.loopFrame) * 735) << c.what;
        }
    }

    // A stream that does not fit the module is named; a loop frame beyond the song is refused.
    kyrformats::PreviewOptions other;
    other.stream = std::span<const std::uint8_t>(noLoop);
    const auto mismatch = kyrToVgm(module_, other);
    ASSERT_TRUE(mismatch.ok());
    EXPECT_FALSE(mismatch.loopFrame);
    EXPECT_NE(mismatch.notes.back().find("compiled from another stream"), std::string::npos);
    const std::int64_t streamFrames = kyrToVgm(stream_).frames;
    kyrformats::PreviewOptions beyond;
    beyond.loop = {Kind::streamFrame, streamFrames};
    EXPECT_FALSE(kyrToVgm(module_, beyond).ok());
    EXPECT_FALSE(kyrToVgm(stream_, beyond).ok());
    beyond.loop.frame = streamFrames - 1;
    EXPECT_TRUE(kyrToVgm(module_, beyond).ok());
    EXPECT_TRUE(kyrToVgm(stream_, beyond).ok());
}

TEST_F(ModuleToVgm, DamagedModulesAreRefused) {
    Bytes cut(module_.begin(), module_.begin() + static_cast<std::ptrdiff_t>(module_.size() - 1));  // channel 5 loses its end mark
    auto r = kyrToVgm(cut);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error, kyrformats::KyrToVgmError::channelFails) << r.errorMessage();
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

// Each refusal in the words kyr2vgm prints behind the input's name.
TEST_F(ModuleToVgm, RefusalsInTheirOwnWords) {
    using kyrformats::KyrToVgmError;
    using Kind = kyrformats::LoopChoice::Kind;
    const Bytes cut(module_.begin(), module_.begin() + static_cast<std::ptrdiff_t>(module_.size() - 1));
    const Bytes signatureOnly(module_.begin(), module_.begin() + 10);
    kyrformats::PreviewOptions beyond;
    beyond.loop = {Kind::streamFrame, 45};
    struct Case {
        const Bytes* file;
        kyrformats::PreviewOptions options;
        KyrToVgmError error;
        const char* text;
    };
    const Bytes unterminated = bytes({'K', 'Y', 'R', 'D', 'x', 0, 'y'});
    const std::vector<Case> cases = {
        {&unterminated, {}, KyrToVgmError::unterminatedHeader,
         "the stream starts with \"KYRD\" but its three header strings run to the end of the file"},
        {&signatureOnly, {}, KyrToVgmError::moduleUnreadable,
         "the module cannot be replayed: file of 10 bytes is shorter than the 34-byte module header"},
        {&cut, {}, KyrToVgmError::channelFails, "channel 5: channel code without end mark (code position 93)"},
        {&stream_, beyond, KyrToVgmError::loopOutsideSong, "the loop frame 45 lies outside the song's 43 stream frames"},
        {&module_, beyond, KyrToVgmError::loopOutsideSong, "the loop frame 45 lies outside the song's 43 stream frames"},
    };
    for (const auto& c : cases) {
        const auto r = kyrToVgm(*c.file, c.options);
        EXPECT_EQ(r.error, c.error) << c.text;
        EXPECT_EQ(r.errorMessage(), c.text);
        EXPECT_TRUE(r.vgm.empty()) << c.text;
    }
    // Some 27 hours of frames; too many to build here.
    kyrformats::KyrToVgmErrorDetail tooLong;
    tooLong.frames = 5843493;
    EXPECT_EQ(kyrformats::kyrToVgmErrorMessage(KyrToVgmError::tooLong, tooLong),
              "the song has 5843493 frames; a VGM holds at most 5843492");
}

}  // namespace

namespace {

// The SSG registers of both chips after each frame of a song (setup included).
std::vector<std::array<std::array<int, 16>, 2>> ssgAfterEachFrame(const kyrformats::DualYm2203Song& song) {
    std::array<std::array<int, 16>, 2> image{};
    for (const auto& w : song.setup) {
        if (w.reg < 16) image[w.chip][w.reg] = w.value;
    }
    std::vector<std::array<std::array<int, 16>, 2>> frames;
    std::size_t next = 0;
    for (std::int64_t frame = 0; frame < song.frameCount; ++frame) {
        for (; next < song.writes.size() && song.writes[next].frame == frame; ++next) {
            const auto& w = song.writes[next].write;
            if (w.reg < 16) image[w.chip][w.reg] = w.value;
        }
        frames.push_back(image);
    }
    return frames;
}

// An extended module's preview plays its voices: after module frame k + 1
// the chips' SSG registers hold what the stream's preview leaves after frame k.
TEST(KyrToVgm, ExtendedModulePlaysItsVoicesAsTheStreamsPreview) {
    const Bytes stream = bytes({0x00, 0x1C, 0x01, 0x01, 0x08, 0x0C, 0x09, 0x00, 0x0A, 0x00, 0xFD, 0x06, 0x04, 0x09, 0x0F,
                                0xFF, 0x08, 0x0B, 0x03, 0x02, 0x02, 0x40, 0x09, 0x07, 0xFF, 0xFA, 0x00, 0x1D, 0xFD,
                                0x09, 0x03, 0xFF, 0x0A, 0x05, 0x04, 0x10, 0xFF, 0xFB});
    const auto fromStream = kyrformats::songFromStream(stream);
    const auto fromModule =
        kyrformats::songFromModule(kyrpak::compileModule(stream, {.best = false, .keyRules = {}, .ssg = true}).module);
    ASSERT_TRUE(fromModule.ok()) << fromModule.errorMessage();
    EXPECT_EQ(fromModule.song.setup.size(), kyr::voiceStartWrites(std::array<std::uint8_t, 2>{}).size())
        << "the mixers, as the stream's preview sets them, the levels and the mode";
    const auto want = ssgAfterEachFrame(fromStream.song);
    const auto got = ssgAfterEachFrame(fromModule.song);
    ASSERT_EQ(got.size(), want.size() + 1);
    for (std::size_t frame = 0; frame < want.size(); ++frame) {
        // Voice registers only: the chip 0 tones, chip 1's noise period and B level, the mixers.
        for (const auto& [chip, reg] : std::vector<std::pair<int, int>>{
                 {0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 7}, {0, 8}, {0, 9}, {0, 10}, {1, 6}, {1, 7}, {1, 9}}) {
            EXPECT_EQ(got[frame + 1][chip][reg], want[frame][chip][reg]) << "stream frame " << frame << " chip " << chip
                                                                        << " register " << reg;
        }
    }
    // kyrpak's module of the same stream plays no SSG.
    const auto plain = kyrformats::songFromModule(kyrpak::compileModule(stream).module);
    EXPECT_TRUE(std::none_of(plain.song.writes.begin(), plain.song.writes.end(),
                             [](const kyrformats::FrameWrite& w) { return w.write.reg < 16; }));
}

}  // namespace
