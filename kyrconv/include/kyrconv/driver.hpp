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
inline constexpr int EXIT_NO_ARGUMENT = -1;
inline constexpr int EXIT_CONVERTED = 0;
inline constexpr int EXIT_INPUT_ERROR = 1;   // missing, unreadable or too large input, or the output file itself
inline constexpr int EXIT_OUTPUT_ERROR = 2;  // the output could not be written whole

// `args` are the command-line arguments without the program name.  Console
// lines go to `console`, warnings to `warnings`.  A failed write leaves no
// file at `outputPath`.
int runConverter(const std::vector<std::string>& args, std::ostream& console,
                 const std::filesystem::path& outputPath, std::ostream& warnings);
int runConverter(const std::vector<std::string>& args, std::ostream& console,
                 const std::filesystem::path& outputPath);

}  // namespace kyrconv
