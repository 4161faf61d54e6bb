// What the target player tests share: the player built for the host (its
// chip writes collected), the player on the Z80 test machine, what the
// reference player says each tick must write, and the comparison of the two.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kyr/bytes.hpp"
#include "kyr/stream_format.hpp"
#include "kyrplay.h"
#include "kyrplayer/replay.hpp"
#include "z80_player.hpp"

namespace targettest {

using kyr::Bytes;
using TickWrites = std::vector<kyr::ChipWrite>;

// One tick's writes by channel (chip × 3 + channel), in the order made.
using ChannelWrites = std::array<std::vector<kyrplayer::RegisterWrite>, 6>;

// The channel a write belongs to: the key register's channel field, or the
// low two bits of a channel register.
int channelOfWrite(const kyr::ChipWrite& write);
ChannelWrites byChannel(const TickWrites& writes);
// " 28=00 A4=22 ...", or " (none)".
std::string writesText(const std::vector<kyrplayer::RegisterWrite>& writes);

// What start writes before a song, in both players: every key off, then every
// channel register of both chips, 0xB2 down to 0x30, set to 0, the chips in
// turns. The writes that the song's ticks are compared on come after these.
TickWrites resetWrites();
// Whether `writes` begin with resetWrites() (exactly them, when `whole`).
bool beginsWithReset(const TickWrites& writes, bool whole = false);

// The first write a player must never make, described: a register below
// 0x30 other than the key register, or a key value for no channel of the
// chip (its low four bits above 2); empty when there is none.
std::string strayWrite(const TickWrites& writes);

// Both chips' registers as the writes leave them, from all zeros.
using RegisterImages = std::array<std::array<std::uint8_t, 256>, 2>;
void applyWrites(RegisterImages& images, const TickWrites& writes);
// The channel registers (0x30..0xB2) where `a` and `b` differ, as
// " chip 0 9A=0B/00 ..."; empty when they agree.
std::string channelRegisterDifferences(const RegisterImages& a, const RegisterImages& b);

// What the reference player (ChannelReplay, chipWrites) writes per tick: the
// song, then every channel again from the frame behind its last loop mark,
// for `rounds` rounds in all. Empty with `error` set when a channel does not
// replay.
struct ExpectedPlay {
    std::vector<ChannelWrites> ticks;
    std::int64_t songTicks = 0;
    std::string error;
};
ExpectedPlay expectedPlay(std::span<const std::uint8_t> module, int rounds = 2);

// The first tick where `played` differs from `expected`, described; empty
// when every tick matches (played may run on beyond the expected ticks).
std::string firstDifference(const ExpectedPlay& expected, const std::vector<TickWrites>& played);

// The host build of the player: one at a time (the C API's write function
// has no context), its writes collected per call.
class HostPlayer {
public:
    HostPlayer();
    ~HostPlayer();
    HostPlayer(const HostPlayer&) = delete;
    HostPlayer& operator=(const HostPlayer&) = delete;

    // The module is copied into a buffer of its exact size, so that a read
    // past its end is one the address sanitizer sees.
    std::uint8_t check(std::span<const std::uint8_t> module);
    std::uint8_t start(std::span<const std::uint8_t> module);
    // The writes of the last start.
    const TickWrites& startWrites() const { return startWrites_; }
    TickWrites tick();
    TickWrites stop();
    bool ended() const;
    std::uint16_t loops() const;

private:
    TickWrites collect(void (*call)(kyrplay_state*));

    std::vector<std::uint8_t> module_;
    std::vector<std::uint8_t> state_;
    TickWrites startWrites_;
};

// Plays every module the check accepts on the host build for up to `ticks`
// ticks (counted in `played`): the first tick with more writes than six full
// frames and the key-offs of channels falling silent, described; empty when
// none. Under the sanitizers a read outside a module ends the run.
std::string hostPlayWithinBounds(const std::vector<Bytes>& modules, int ticks, int& played);

// `count` copies of `base`, each with one to three bytes changed at random.
std::vector<Bytes> mutatedModules(const Bytes& base, int count, unsigned seed);

// Plays `ticks` ticks on the Z80 player (started), each tick called at the
// start of its frame; collects the writes of each tick and its cycles.
struct Z80Run {
    std::vector<TickWrites> writes;
    std::vector<std::uint64_t> cycles;
    std::string error;  // a trap or a tick that did not return
};
Z80Run playOnZ80(z80machine::Z80Player& player, std::int64_t ticks);

// The stack's bytes from `bottom` up to 0xFFFF filled with a mark, and later
// how many of them, counted from 0xFFFF down, a player has used since (down
// to the lowest byte whose mark is gone).
inline constexpr std::uint8_t STACK_MARK = 0xA5;
void markStack(z80machine::Z80Machine& machine, std::uint16_t bottom);
std::size_t stackBytesUsed(const z80machine::Z80Machine& machine, std::uint16_t bottom);

// Writes made while a chip was busy, both chips.
std::uint64_t writesWhileBusy(const z80machine::Z80Machine& machine);

// A machine configuration that matches an image variant of the C player.
z80machine::MachineConfig machineFor(const std::string& variant);

// Channel code built op by op, for the fixtures.
class CodeBuilder {
public:
    explicit CodeBuilder(int channel) : chan_(channel % 3) {}
    std::size_t position() const { return code_.size(); }
    // A frame op; `frequency` is (high, low); `pairs` go as given.
    CodeBuilder& frame(bool keyOff, bool keyOn, std::optional<std::pair<int, int>> frequency = std::nullopt,
                       std::vector<std::pair<int, int>> pairs = {});
    CodeBuilder& empty();
    CodeBuilder& slide(int step);
    CodeBuilder& wait(int frames);
    CodeBuilder& loopMark();
    CodeBuilder& endMark();
    CodeBuilder& shortReference(std::size_t target);
    CodeBuilder& longReference(std::size_t target);
    CodeBuilder& repeatBlock(int count, std::size_t target);
    CodeBuilder& raw(std::initializer_list<int> bytes);
    int chan() const { return chan_; }
    const Bytes& code() const { return code_; }

private:
    int chan_;
    Bytes code_;
};

// A module of six channel codes with empty header strings.
Bytes moduleOf(const std::array<Bytes, 6>& codes);

// The module of a corpus song as `kyr build` would compile it: the stream
// kyrconv writes, a loop point at `loopFrame` when given, kyrpak's options.
struct CorpusModule {
    std::string name;
    Bytes module;
};
struct CorpusOptions {
    std::optional<std::int64_t> loopFrame;  // fraction of the song when negative: -3 is a third in
    bool best = false;
    bool partialKeysOn = false;
};
std::vector<CorpusModule> corpusModules(const CorpusOptions& options);

// Modules from the module fuzz target's seeds (module part only).
std::vector<Bytes> fuzzSeedModules();

}  // namespace targettest
