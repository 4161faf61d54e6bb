// kyrconv's run: load one GYM file, run the three passes, write the stream.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace kyrconv {

inline constexpr const char* OUTPUT_NAME = "out.kyr";

// The largest GYM file accepted, 64 MiB (real logs are a few MiB at most);
// larger ones are refused before they are read, so memory stays bounded.
inline constexpr long long MAX_GYM_SIZE = 64LL << 20;

// Exit statuses.
inline constexpr int EXIT_NO_ARGUMENT = -1;  // no argument, or more than one
inline constexpr int EXIT_CONVERTED = 0;
// Missing, unreadable, too large or not a GYM log (refused by its content),
// or the output file itself.
inline constexpr int EXIT_INPUT_ERROR = 1;
// The output could not be written whole, or standard output failed.
inline constexpr int EXIT_OUTPUT_ERROR = 2;

// `args` are the command-line arguments without the program name.  The
// console lines go to `console`; diagnostics (what failed, with the file and
// the system error, and what the conversion drops) to `diagnostics`.  The
// stream is written through `outputPath`.part, so a failed or interrupted
// run leaves an earlier `outputPath` as it was.
int runConverter(const std::vector<std::string>& args, std::ostream& console,
                 const std::filesystem::path& outputPath, std::ostream& diagnostics);

}  // namespace kyrconv
