/*
 * Test helpers that run the C player and compare the chip writes it makes, on the host or on the
 * Z80 machine, with what the reference replay expects. In the host build, kyrplay_chip_write
 * appends to whatever list hostWrites points at, and HostPlayer points it at a list only for the
 * length of one kyrplay call. playOnZ80 ticks a Z80Player once per frame and copies each tick's
 * logged writes. expectedPlay builds per-tick, per-channel write lists from kyrplayer, and
 * firstDifference groups the played writes by channel to find the first mismatch. The rest builds
 * fixture modules and measures stack use and busy writes.
 */
#include "player_support.hpp"

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "kyr/channel_code.hpp"
#include "kyr/module_format.hpp"
#include "kyr/ym_registers.hpp"
#include "kyrformats/stream_tag.hpp"
#include "kyrpak/module_compiler.hpp"
#include "kyrplay.h"
#include "kyrplayer/module_file.hpp"
#include "test_support.hpp"

namespace {

// The write function of the host build has no context: the one HostPlayer
// alive collects here.
targettest::TickWrites* hostWrites = nullptr;

}  // namespace

// While no collection is active, for example during check(), writes are dropped.
extern "C" void kyrplay_chip_write(std::uint8_t chip, std::uint8_t reg, std::uint8_t value) {
    if (hostWrites != nullptr) hostWrites->push_back({chip, reg, value});
}

// The status is always 0, so the busy bit never shows on the host.
extern "C" std::uint8_t kyrplay_chip_status(std::uint8_t) { return 0; }

namespace targettest {

// The expected reset: first one key write per channel, carrying only the channel number, to chip 0
// then chip 1; then every register from 0xB2 down to 0x30 set to 0 on both chips. That is 131
// registers, so 262 writes follow the key writes.
TickWrites resetWrites() {
    TickWrites writes;
    for (std::uint8_t chan = 0; chan < kyr::CHANNELS_PER_CHIP; ++chan) {
        for (std::uint8_t chip = 0; chip < 2; ++chip) writes.push_back({chip, kyr::KEY_REGISTER, chan});
    }
    for (int reg = 0xB2; reg >= 0x30; --reg) {
        for (std::uint8_t chip = 0; chip < 2; ++chip) writes.push_back({chip, static_cast<std::uint8_t>(reg), 0});
    }
    return writes;
}

// With `whole`, the writes must be exactly the reset; without it, the reset need only come first.
// Fields are compared one by one.
bool beginsWithReset(const TickWrites& writes, bool whole) {
    const TickWrites reset = resetWrites();
    if (writes.size() < reset.size() || (whole && writes.size() != reset.size())) return false;
    return std::equal(reset.begin(), reset.end(), writes.begin(), [](const kyr::ChipWrite& a, const kyr::ChipWrite& b) {
        return a.chip == b.chip && a.reg == b.reg && a.value == b.value;
    });
}

// Returns the first write below 0x30 that is not a key write whose low nibble names a channel; for
// example, chip 0 register 0x07 is reported as "chip 0 07=..". Returns an empty string when there
// is none.
std::string strayWrite(const TickWrites& writes) {
    for (const auto& w : writes) {
        const bool keyOfAChannel = w.reg == kyr::KEY_REGISTER && (w.value & 0x0F) < kyr::CHANNELS_PER_CHIP;
        if (w.reg < 0x30 && !keyOfAChannel) {
            return "chip " + std::to_string(w.chip) + " " + kyr::hexByte(w.reg) + "=" + kyr::hexByte(w.value);
        }
    }
    return {};
}

void applyWrites(RegisterImages& images, const TickWrites& writes) {
    // chip & 1 folds any chip number onto one of the two images.
    for (const auto& w : writes) images[w.chip & 1][w.reg] = w.value;
}

// Lists each register 0x30..0xB2 that differs as "reg=a/b"; registers below 0x30 are not compared,
// and an empty string means they all match.
std::string channelRegisterDifferences(const RegisterImages& a, const RegisterImages& b) {
    std::string text;
    for (std::size_t chip = 0; chip < 2; ++chip) {
        for (std::size_t reg = 0x30; reg <= 0xB2; ++reg) {
            if (a[chip][reg] == b[chip][reg]) continue;
            text += " chip " + std::to_string(chip) + " " + kyr::hexByte(static_cast<std::uint8_t>(reg)) + "=" +
                    kyr::hexByte(a[chip][reg]) + "/" + kyr::hexByte(b[chip][reg]);
        }
    }
    return text;
}

// A key write belongs to the channel its value names; any other register belongs to the channel
// given by its low two bits. For example, chip 1 register 0xA1 gives CHANNELS_PER_CHIP + 1.
int channelOfWrite(const kyr::ChipWrite& write) {
    const int chan = write.reg == kyr::KEY_REGISTER ? kyr::keyChannel(write.value) : write.reg & 3;
    return write.chip * kyr::CHANNELS_PER_CHIP + chan;
}

ChannelWrites byChannel(const TickWrites& writes) {
    ChannelWrites channels;
    for (const auto& w : writes) {
        const int c = channelOfWrite(w);
        // Writes whose channel index falls outside 0..5 are dropped.
        if (c >= 0 && c < 6) channels[static_cast<std::size_t>(c)].push_back({w.reg, w.value});
    }
    return channels;
}

// Each channel is replayed on its own. The first pass gives songTicks ticks, where a channel
// shorter than the longest is empty once its frames run out. Each further round adds loopTicks
// ticks, each channel replaying from its own loopStart and staying empty once its loop is used up;
// it does not wrap. For example, channel A has 10 frames with its loop at 4 and channel B has 8
// frames with no mark: rounds = 2 gives 10 + 6 = 16 ticks, with B empty in the last 6.
ExpectedPlay expectedPlay(std::span<const std::uint8_t> module, int rounds) {
    ExpectedPlay expected;
    const kyrplayer::ModuleFile file = kyrplayer::readModule(module);
    if (!file.ok()) {
        expected.error = file.errors.front();
        return expected;
    }
    std::array<std::vector<kyrplayer::ChannelFrame>, 6> frames;
    std::array<std::size_t, 6> loopStart{};
    std::size_t songTicks = 0;
    std::size_t loopTicks = 0;
    for (int c = 0; c < 6; ++c) {
        const auto i = static_cast<std::size_t>(c);
        kyrplayer::ChannelReplayResult replay = kyrplayer::replayChannel(file.channelCode(c), c);
        if (replay.error) {
            expected.error = "channel " + std::to_string(c) + ": " + replay.error->message;
            return expected;
        }
        frames[i] = std::move(replay.frames);
        // Without a mark, loopStart is the end, so the channel adds 0 to loopTicks.
        loopStart[i] = frames[i].size();
        for (std::size_t f = 0; f < frames[i].size(); ++f) {
            // When a channel has several marks, the last one sets where its loop starts.
            if (frames[i][f].loopMarks > 0) loopStart[i] = f;
        }
        // Marks after the last frame put the loop at the end, so that channel has nothing to
        // repeat.
        if (replay.trailingLoopMarks > 0) loopStart[i] = frames[i].size();
        songTicks = std::max(songTicks, frames[i].size());
        loopTicks = std::max(loopTicks, frames[i].size() - loopStart[i]);
    }
    expected.songTicks = static_cast<std::int64_t>(songTicks);
    for (std::size_t t = 0; t < songTicks; ++t) {
        ChannelWrites tick;
        for (int c = 0; c < 6; ++c) {
            const auto i = static_cast<std::size_t>(c);
            if (t < frames[i].size()) tick[i] = kyrplayer::chipWrites(frames[i][t], c);
        }
        expected.ticks.push_back(std::move(tick));
    }
    // With rounds of 1 or less, the result is the song alone.
    for (int round = 1; round < rounds; ++round) {
        for (std::size_t k = 0; k < loopTicks; ++k) {
            ChannelWrites tick;
            for (int c = 0; c < 6; ++c) {
                const auto i = static_cast<std::size_t>(c);
                if (loopStart[i] + k < frames[i].size()) tick[i] = kyrplayer::chipWrites(frames[i][loopStart[i] + k], c);
            }
            expected.ticks.push_back(std::move(tick));
        }
    }
    return expected;
}

std::string writesText(const std::vector<kyrplayer::RegisterWrite>& writes) {
    std::string text;
    for (const auto& w : writes) text += " " + kyr::hexByte(w.reg) + "=" + kyr::hexByte(w.value);
    // An empty list prints " (none)", so the message reads "expected (none)".
    return text.empty() ? " (none)" : text;
}

// Played ticks beyond the expected ones are ignored, but fewer are a failure. Writes are compared
// in order within each channel, and the report names the earliest tick, then the lowest channel.
std::string firstDifference(const ExpectedPlay& expected, const std::vector<TickWrites>& played) {
    if (!expected.error.empty()) return "the reference player fails: " + expected.error;
    if (played.size() < expected.ticks.size()) {
        return "played " + std::to_string(played.size()) + " ticks of " + std::to_string(expected.ticks.size());
    }
    for (std::size_t t = 0; t < expected.ticks.size(); ++t) {
        const ChannelWrites actual = byChannel(played[t]);
        for (std::size_t c = 0; c < 6; ++c) {
            if (actual[c].size() == expected.ticks[t][c].size() &&
                std::equal(actual[c].begin(), actual[c].end(), expected.ticks[t][c].begin(),
                           [](const auto& a, const auto& b) { return a.reg == b.reg && a.value == b.value; })) {
                continue;
            }
            return "tick " + std::to_string(t) + " (song: " + std::to_string(expected.songTicks) + " ticks), channel " +
                   std::to_string(c) + ": expected" + writesText(expected.ticks[t][c]) + ", played" +
                   writesText(actual[c]);
        }
    }
    return {};
}

HostPlayer::HostPlayer() : state_(sizeof(kyrplay_state)) {
    // hostWrites is set only inside a start or collect call, so this throws only when a player is
    // built during such a call.
    if (hostWrites != nullptr) throw std::logic_error("one HostPlayer at a time");
}

HostPlayer::~HostPlayer() { hostWrites = nullptr; }

namespace {

kyrplay_state* stateOf(std::vector<std::uint8_t>& bytes) { return reinterpret_cast<kyrplay_state*>(bytes.data()); }
const kyrplay_state* stateOf(const std::vector<std::uint8_t>& bytes) {
    return reinterpret_cast<const kyrplay_state*>(bytes.data());
}

}  // namespace

std::uint8_t HostPlayer::check(std::span<const std::uint8_t> module) {
    // The module is checked from a copy holding exactly its bytes, with the length passed as 16
    // bits.
    const std::vector<std::uint8_t> exact(module.begin(), module.end());
    return kyrplay_check(stateOf(state_), exact.data(), static_cast<std::uint16_t>(exact.size()));
}

std::uint8_t HostPlayer::start(std::span<const std::uint8_t> module) {
    // Later calls receive only the state, so module_ is held here unchanged until the next start.
    module_.assign(module.begin(), module.end());
    module_.shrink_to_fit();
    startWrites_.clear();
    // start's writes are kept in startWrites_ and are not returned.
    hostWrites = &startWrites_;
    const std::uint8_t status = kyrplay_start(stateOf(state_), module_.data(), static_cast<std::uint16_t>(module_.size()));
    hostWrites = nullptr;
    return status;
}

// hostWrites is cleared after the call so that writes made outside a collection are dropped.
TickWrites HostPlayer::collect(void (*call)(kyrplay_state*)) {
    TickWrites writes;
    hostWrites = &writes;
    call(stateOf(state_));
    hostWrites = nullptr;
    return writes;
}

TickWrites HostPlayer::tick() { return collect(kyrplay_tick); }
TickWrites HostPlayer::stop() { return collect(kyrplay_stop); }

// Modules that check refuses are skipped and not counted in `played`; a module that check accepts
// but start refuses is an error. Each module gets a fresh HostPlayer and runs until `ticks` or
// ended(). Each tick may make at most 6 × 35 + 6 = 216 writes and no stray ones; the first breach
// is returned.
std::string hostPlayWithinBounds(const std::vector<Bytes>& modules, int ticks, int& played) {
    constexpr std::size_t MAX_TICK_WRITES = 6 * 35 + 6;
    played = 0;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        HostPlayer player;
        if (player.check(modules[i]) != KYRPLAY_OK) continue;
        ++played;
        if (player.start(modules[i]) != KYRPLAY_OK) return "module " + std::to_string(i) + ": start refuses it";
        for (int t = 0; t < ticks && !player.ended(); ++t) {
            const TickWrites writes = player.tick();
            if (writes.size() > MAX_TICK_WRITES) {
                return "module " + std::to_string(i) + ", tick " + std::to_string(t) + ": " +
                       std::to_string(writes.size()) + " writes";
            }
            if (const std::string stray = strayWrite(writes); !stray.empty()) {
                return "module " + std::to_string(i) + ", tick " + std::to_string(t) + ": wrote " + stray;
            }
        }
    }
    return {};
}

std::vector<Bytes> mutatedModules(const Bytes& base, int count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<Bytes> modules;
    for (int m = 0; m < count; ++m) {
        Bytes module = base;
        // Module m gets m % 3 + 1 random byte overwrites (1, 2, 3, 1, ...), and positions may
        // repeat. The same seed gives the same list, and base must not be empty because the
        // position is taken modulo its size.
        for (int k = 0; k <= m % 3; ++k) module[random() % module.size()] = static_cast<std::uint8_t>(random());
        modules.push_back(std::move(module));
    }
    return modules;
}

bool HostPlayer::ended() const { return kyrplay_ended(stateOf(state_)) != 0; }
std::uint16_t HostPlayer::loops() const { return kyrplay_loops(stateOf(state_)); }

Z80Run playOnZ80(z80machine::Z80Player& player, std::int64_t ticks) {
    Z80Run run;
    z80machine::Z80Machine& machine = player.machine();
    // This is the frame after the one the current cycle falls in. At 4 MHz, cycle 0 gives 0 + 1 =
    // 1, and cycle 100000 gives 6000000 / 4000000 + 1 = 2.
    const std::uint64_t firstFrame = machine.cycle() * z80machine::FRAMES_PER_SECOND / machine.config().cpuHz + 1;
    for (std::int64_t t = 0; t < ticks; ++t) {
        // The machine idles to this tick's frame start, and the log is cleared so it holds only
        // this tick's writes.
        machine.idleUntil(machine.frameStart(firstFrame + static_cast<std::uint64_t>(t)));
        machine.clearWrites();
        const z80machine::CallResult result = player.tick();
        // A trap fails the tick even when it returned, and the first trap logged is the one
        // described.
        if (!result.returned || !machine.traps().empty()) {
            run.error = "tick " + std::to_string(t) + ": " +
                        (machine.traps().empty() ? std::string("did not return") : describe(machine.traps().front()));
            return run;
        }
        TickWrites writes;
        for (const auto& w : machine.writes()) writes.push_back({w.chip, w.reg, w.value});
        run.writes.push_back(std::move(writes));
        run.cycles.push_back(result.cycles);
    }
    return run;
}

void markStack(z80machine::Z80Machine& machine, std::uint16_t bottom) {
    // The fill goes through load, so the trap ranges do not apply to it.
    machine.load(bottom, std::vector<std::uint8_t>(0x10000 - bottom, STACK_MARK));
}

// The count runs from the lowest byte that no longer holds STACK_MARK up to 0xFFFF. For example,
// with bottom 0xF800 and the first changed byte at 0xFFC0, the result is 0x40. If every byte is
// still marked, the result is 0.
std::size_t stackBytesUsed(const z80machine::Z80Machine& machine, std::uint16_t bottom) {
    std::uint32_t lowest = 0x10000;
    for (std::uint32_t a = bottom; a <= 0xFFFF; ++a) {
        if (machine.peek(static_cast<std::uint16_t>(a)) != STACK_MARK) {
            lowest = a;
            break;
        }
    }
    return 0x10000 - lowest;
}

std::uint64_t writesWhileBusy(const z80machine::Z80Machine& machine) {
    return machine.counts(0).writesWhileBusy + machine.counts(1).writesWhileBusy;
}

// Only this variant changes the defaults: a 3 MHz CPU, a 1.5 MHz chip clock, chips in memory at
// 0xE000..0xE003, and no status reads. Every other variant gets 4 MHz clocks and ports 0x40..0x43.
z80machine::MachineConfig machineFor(const std::string& variant) {
    z80machine::MachineConfig config;
    if (variant == "kyrplay_memory_cycles") {
        config.cpuHz = 3'000'000;
        config.chipHz = 1'500'000;
        config.bus = z80machine::ChipBus::memory;
        config.chips = {{{0xE000, 0xE001}, {0xE002, 0xE003}}};
        config.statusReadable = false;
    }
    return config;
}

// Emits the op byte, which encodes the key flags, the pair count and whether a frequency follows;
// then the two frequency bytes; then each register/value pair in order. Each value is cut to 8
// bits.
CodeBuilder& CodeBuilder::frame(bool keyOff, bool keyOn, std::optional<std::pair<int, int>> frequency,
                                std::vector<std::pair<int, int>> pairs) {
    code_.push_back(static_cast<std::uint8_t>(
        kyr::frameOpByte(keyOff, keyOn, static_cast<int>(pairs.size()), frequency.has_value())));
    if (frequency) {
        code_.push_back(static_cast<std::uint8_t>(frequency->first));
        code_.push_back(static_cast<std::uint8_t>(frequency->second));
    }
    for (const auto& [reg, value] : pairs) {
        code_.push_back(static_cast<std::uint8_t>(reg));
        code_.push_back(static_cast<std::uint8_t>(value));
    }
    return *this;
}

CodeBuilder& CodeBuilder::empty() { return raw({kyr::OP_EMPTY_FRAME}); }
CodeBuilder& CodeBuilder::slide(int step) { return raw({kyr::OP_SLIDE_BASE + step}); }
CodeBuilder& CodeBuilder::wait(int frames) { return raw({kyr::waitOp(frames)}); }
CodeBuilder& CodeBuilder::loopMark() { return raw({kyr::OP_LOOP_MARK}); }
CodeBuilder& CodeBuilder::endMark() { return raw({kyr::OP_END_MARK}); }

// The distance is measured back from the current end of the code to `target`, an offset already
// written. For example, 20 bytes of code and target 4 give 16.
CodeBuilder& CodeBuilder::shortReference(std::size_t target) {
    kyr::appendShortReference(code_, static_cast<int>(code_.size() - target));
    return *this;
}

CodeBuilder& CodeBuilder::longReference(std::size_t target) {
    kyr::appendLongReference(code_, static_cast<int>(code_.size() - target));
    return *this;
}

// The count is cut to 8 bits, and the distance is measured as for the references.
CodeBuilder& CodeBuilder::repeatBlock(int count, std::size_t target) {
    kyr::appendRepeatBlock(code_, static_cast<std::uint8_t>(count), static_cast<int>(code_.size() - target));
    return *this;
}

CodeBuilder& CodeBuilder::raw(std::initializer_list<int> bytes) {
    for (const int b : bytes) code_.push_back(static_cast<std::uint8_t>(b));
    return *this;
}

// The six codes follow the header in channel order, at the offsets channelOffsets derives from
// their sizes. Sizes it cannot place throw length_error.
Bytes moduleOf(const std::array<Bytes, 6>& codes) {
    std::array<std::int32_t, 6> sizes{};
    for (std::size_t c = 0; c < 6; ++c) sizes[c] = static_cast<std::int32_t>(codes[c].size());
    const auto offsets = kyr::channelOffsets(3, sizes);
    if (!offsets) throw std::length_error("fixture module too large");
    Bytes module = kyr::moduleHeader(*offsets, {});
    for (const auto& code : codes) module.insert(module.end(), code.begin(), code.end());
    return module;
}

// Each corpus song is converted, optionally tagged with a loop frame, and compiled. A negative
// loopFrame -n puts the loop at frameCount / n; for example, -2 on 3000 frames loops at frame
// 1500. Any failure throws, naming the song where the message allows.
std::vector<CorpusModule> corpusModules(const CorpusOptions& options) {
    std::vector<CorpusModule> modules;
    for (const auto& song : kyrtest::corpusGymFiles()) {
        Bytes stream = kyrtest::kyrconvStream(song);
        if (stream.empty()) throw std::runtime_error("kyrconv failed on " + song.string());
        if (options.loopFrame) {
            kyrformats::TagRequest request;
            request.loopFrame = *options.loopFrame;
            if (*options.loopFrame < 0) {
                const auto frames = kyrformats::tagStream(stream, {}).frameCount;
                request.loopFrame = frames / -*options.loopFrame;
            }
            kyrformats::TagResult tagged = kyrformats::tagStream(stream, request);
            if (!tagged.ok()) throw std::runtime_error(tagged.errorMessage());
            stream = std::move(tagged.stream);
        }
        kyrpak::CompileOptions compile;
        compile.best = options.best;
        if (options.partialKeysOn) compile.keyRules.partialKeys = kyr::PartialKeys::keyedOn;
        kyrpak::ModuleCompilation compiled = kyrpak::compileModule(stream, compile);
        if (!compiled.ok()) throw std::runtime_error("kyrpak failed on " + song.string());
        modules.push_back({song.filename().string(), std::move(compiled.module)});
    }
    return modules;
}

// The files are sorted so the order is the same on every run. Each seed holds a big-endian 16-bit
// length and then the bytes, and the length is clamped to what follows: a header of 01 00 followed
// by 100 bytes gives min(256, 100) = 100. Files shorter than 2 bytes are skipped.
std::vector<Bytes> fuzzSeedModules() {
    std::vector<Bytes> modules;
    const std::filesystem::path folder = std::filesystem::path(KYR_SOURCE_DIR) / "fuzz" / "seeds" / "module_replay";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const Bytes input = kyrtest::readFile(file);
        if (input.size() < 2) continue;
        const std::size_t length = std::min<std::size_t>(input[0] << 8 | input[1], input.size() - 2);
        modules.emplace_back(input.begin() + 2, input.begin() + 2 + static_cast<std::ptrdiff_t>(length));
    }
    return modules;
}

}  // namespace targettest
