// kyrdump: listings of KYR streams and modules, and the check that a module
// replays to its stream.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kyrdump {

// Exit statuses.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_MISMATCH = 1;  // verify found a difference or a malformed module
inline constexpr int EXIT_USAGE = 2;     // bad command line or unreadable file

// `args` are the command-line arguments without the program name.
int runDump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kyrdump
