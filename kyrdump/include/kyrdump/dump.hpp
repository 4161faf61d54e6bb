// kyrdump: listings of KYR streams and modules, and the check that a module
// replays to the stream it was compiled from.
#pragma once

#include "kyr/key_events.hpp"
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace kyrdump {

// Exit statuses.
inline constexpr int EXIT_OK = 0;
// verify: a difference or a malformed module; module: anything marked "!!".
inline constexpr int EXIT_MISMATCH = 1;
// Bad command line, or a file that cannot be read or is another kind of file.
inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_OUTPUT_FAILED = 3;  // the listing cannot be written

// Files above this size are refused before they are read (a module holds at
// most 64 KiB and a bit; kyrpak takes streams of up to 16 MiB).
inline constexpr std::uint64_t MAX_FILE_SIZE = std::uint64_t{64} << 20;

// `args` are the command-line arguments without the program name.
int runDump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The three commands on bytes already read; `name` only labels the listing.
void listStream(std::span<const std::uint8_t> file, const std::string& name, std::ostream& out);
// Returns EXIT_OK, or EXIT_MISMATCH when the listing marks anything "!!".
int listModule(std::span<const std::uint8_t> file, const std::string& name, std::ostream& out);
// Returns EXIT_OK when all six channels match, else EXIT_MISMATCH.
// `keyRules`: those the module was compiled with.
int verifyListing(std::span<const std::uint8_t> module, const std::string& moduleName,
                  std::span<const std::uint8_t> stream, const std::string& streamName, std::ostream& out,
                  kyr::KeyRules keyRules = {});

}  // namespace kyrdump
