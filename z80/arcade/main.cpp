// kyrarcade: a module as the 32 KiB sound ROM of an arcade board with a Z80
// and two write-only YM2203s (MAME's `gng`, file gg2.bin).
#include <iostream>
#include <string>
#include <vector>

#include "kyr/file_io.hpp"
#include "kyr/signal_cleanup.hpp"
#include "kyrarcade/sound_rom.hpp"
#include "kyrformats/tool_command_line.hpp"
#include "kyrformats/tool_io.hpp"

namespace {

// The help text and usage message given to ToolMessages in main. The exit statuses it lists are
// the kf::EXIT_BAD_INPUT and kf::EXIT_BAD_OUTPUT failures returned below, plus the usage errors.
const char* USAGE =
    "Usage: kyrarcade [--force] MODULE.kyc [OUTPUT|-]\n"
    "       kyrarcade --rom-set DIR MODULE.kyc\n"
    "\n"
    "Writes the 32 KiB sound ROM of an arcade board with a Z80 at 3 MHz and two\n"
    "YM2203s at 1.5 MHz, memory-mapped at 0xE000/0xE001 and 0xE002/0xE003 and\n"
    "write-only, that interrupts the Z80 (IM 1) four times per 60 Hz frame, as\n"
    "MAME's `gng` sound board does: a driver that sets the stack in the RAM at\n"
    "0xC000..0xC7FF and ticks the Z80 player once every four interrupts, the\n"
    "player (memory-mapped, with counted delays), the module behind them and\n"
    "zeros up to the end. Build the module with kyr build --clock 1500000 (the\n"
    "board's chip clock), so that it plays at its pitch on these chips.\n"
    "\n"
    "OUTPUT defaults to MODULE with \".rom\" appended; \"-\" writes the ROM to\n"
    "standard output (the summary then goes to standard error). The ROM is\n"
    "written as OUTPUT.part and renamed when complete.\n"
    "\n"
    "The summary gives the bytes of the code, of the module and those left\n"
    "behind the module for a game's own sound code.\n"
    "\n"
    "With --rom-set DIR, the board's whole ROM set for MAME (mame gng -rompath\n"
    "DIR) goes into DIR/gng: the sound ROM as gg2.bin, gg3.bin holding a main\n"
    "program that lets the sound CPU out of reset, every other file zero-filled.\n"
    "\n"
    "Options:\n"
    "  --force     replace an output that holds a file of a known kind (a song,\n"
    "              a stream, a module)\n"
    "  --rom-set DIR  write the board's ROM set into DIR/gng\n"
    "  -h, --help  show this text\n"
    "  --version   show the version\n"
    "\n"
    "The module is checked as the player's load-time check would do it (every\n"
    "channel code walked), here once rather than at every power-on.\n"
    "\n"
    "Exit status: 0 written, 2 bad command line, or input unreadable, not a\n"
    "module, damaged or too large for the ROM, 3 output or standard output not\n"
    "written (the statuses of the format tools).\n";

// The module's sound ROM and the rest of the board's ROM set, each file
// written as NAME.part and renamed when complete.
int writeRomSet(const kyrformats::ToolMessages& tool, const std::filesystem::path& input,
                const std::filesystem::path& folder) {
    namespace kf = kyrformats;
    // A non-zero status from reading the input becomes the exit status unchanged.
    const kf::ToolInput read = kf::readToolInput(tool, input, kyr::Expected::module);
    if (read.status != 0) return read.status;
    // Unlike run, this path reports only the error's message, without the damage text or the byte
    // counts.
    const kyrarcade::SoundRom rom = kyrarcade::buildSoundRom(kyrarcade::soundCode(), read.bytes);
    if (!rom.ok()) return tool.fail(kf::EXIT_BAD_INPUT, input.string() + ": " + std::string(kyrarcade::romErrorMessage(rom.error)));
    // The set goes into the ROM_SET_FOLDER subfolder of the given folder. create_directories with
    // an error_code does not throw, and it also succeeds when the folder already exists.
    const std::filesystem::path set = folder / kyrarcade::ROM_SET_FOLDER;
    std::error_code ec;
    std::filesystem::create_directories(set, ec);
    if (ec) return tool.fail(kf::EXIT_BAD_OUTPUT, set.string() + ": " + ec.message());
    // Files are committed in romSet's order, gg2.bin first. The first failing commit ends the
    // loop, and the files committed before it stay in place. This path makes no known-kind check
    // on existing files and takes no --force.
    for (const kyrarcade::RomSetFile& file : kyrarcade::romSet(rom.image)) {
        kyr::OutputFile out(set / file.name);
        out.write(file.bytes);
        if (!out.commit()) return tool.fail(kf::EXIT_BAD_OUTPUT, kyr::describe(out.failure()));
    }
    // The summary always goes to standard output here, even though the ROM files themselves went
    // to disk.
    std::cout << set.string() << ": the ROM set, " << rom.freeBytes << " bytes free in the sound ROM\n";
    return 0;
}

int run(const kyrformats::ToolMessages& tool, int argc, char** argv) {
    namespace kf = kyrformats;
    kf::ToolCommandLine line(tool);
    bool force = false;
    std::string romSetFolder;
    line.app().add_flag("--force", force, "Replace an output that holds a file of a known kind");
    line.app().add_option("--rom-set", romSetFolder, "Write the board's ROM set into DIR/gng");
    // A status returned by read ends the run with that status. An empty result means the command
    // line was accepted.
    if (const auto status = line.read(argc, argv)) return *status;
    const std::vector<std::string>& files = line.files();
    if (files.empty()) return tool.usageError("no input file");
    if (files.size() > 2) return tool.usageError("too many arguments");
    // A non-empty --rom-set takes the other path, so --force and an output argument play no part
    // there. An empty DIR string falls through to the single-ROM path.
    if (!romSetFolder.empty()) {
        if (files.size() > 1) return tool.usageError("--rom-set takes the module alone");
        return writeRomSet(tool, files[0], romSetFolder);
    }
    const std::filesystem::path input = files[0];
    // The default output appends to the whole name, so "song.kyc" gives "song.kyc.rom".
    const std::filesystem::path output = files.size() == 2 ? std::filesystem::path(files[1]) : std::filesystem::path(input.string() + ".rom");
    // "-" names standard output, so it is kept out of the same-file test.
    if (output != "-" && kf::sameFile(input, output)) {
        return tool.usageError("the output would replace the input " + input.string());
    }
    if (kf::isTerminalOutput(output.string())) {
        return tool.usageError("standard output is a terminal: name an output file or redirect it");
    }

    // An older ROM of this driver is replaced; a file of a known kind (a song, a module) is not.
    std::error_code ec;
    // With an error_code, a missing output or a failed query yields false instead of throwing.
    // Such an output then goes through refuseOtherKind.
    const bool regular = std::filesystem::is_regular_file(output, ec);
    // The limit is one byte above a ROM's size. Whatever a longer file yields, its size cannot
    // equal ROM_BYTES, so it cannot pass isSoundRom.
    const auto existing = regular ? kyr::readWholeFile(output, kyrarcade::ROM_BYTES + 1) : kyr::FileRead{};
    // Only a file of exactly ROM_BYTES bytes that starts with the current player code up to the
    // module slot skips refuseOtherKind. Any other output must pass it, and --force can let it
    // through.
    if (!(regular && existing.ok() && kyrarcade::isSoundRom(kyrarcade::soundCode(), existing.bytes))) {
        if (const auto refused =
                kf::refuseOtherKind(tool, output.string(), {kyr::InputKind::unknown}, force, "a sound ROM")) {
            return *refused;
        }
    }
    // The input is read only after the output is accepted, so a refused output costs no read.
    const kf::ToolInput read = kf::readToolInput(tool, input, kyr::Expected::module);
    if (read.status != 0) return read.status;
    const kyrarcade::SoundRom rom = kyrarcade::buildSoundRom(kyrarcade::soundCode(), read.bytes);
    if (!rom.ok()) {
        std::string message = input.string() + ": " + std::string(kyrarcade::romErrorMessage(rom.error));
        if (rom.error == kyrarcade::RomError::damagedModule) message += ": " + rom.damage;
        if (rom.error == kyrarcade::RomError::doesNotFit) {
            // Worked example: with 4000 bytes of code and a 30000-byte module, freeBytes is 32768
            // - 4000 - 30000 = -1232, which prints as "1232 too many".
            message += " (" + std::to_string(rom.moduleBytes) + " bytes behind " + std::to_string(rom.codeBytes) +
                       " bytes of code: " + std::to_string(-rom.freeBytes) + " too many)";
        }
        return tool.fail(kf::EXIT_BAD_INPUT, message);
    }
    // The summary goes to whatever stream writeToolOutput hands the callback. moduleAddress is
    // printed as its high byte with the "0x" prefix, then its low byte with none, forming one
    // address.
    return kf::writeToolOutput(tool, output.string(), rom.image, [&](std::ostream& out) {
        out << output.string() << ": " << rom.codeBytes << " bytes of driver and player, the module's "
            << rom.moduleBytes << " bytes at " << kyr::hexByte(static_cast<std::uint8_t>(rom.moduleAddress >> 8), "0x")
            << kyr::hexByte(static_cast<std::uint8_t>(rom.moduleAddress & 0xFF), "") << ", " << rom.freeBytes
            << " bytes free\n";
    });
}

}  // namespace

int main(int argc, char** argv) {
    kyr::installSignalCleanup();
    const kyrformats::ToolMessages tool("kyrarcade", USAGE);
    const int status = run(tool, argc, argv);
    // run's status passes through finishStandardOutput before it becomes the exit status.
    return kyrformats::finishStandardOutput(tool, status);
}
