// kyrpak's run: input choice, six channel compilations through the
// temporary files, statistics and the module.
#pragma once

#include <string>
#include <vector>

#include "kyrpak/console.hpp"

namespace kyrpak {

inline constexpr const char* DEFAULT_INPUT_NAME = "qorl5.kyd";

// Exit statuses.
inline constexpr int EXIT_EMPTY_INPUT = 1;
inline constexpr int EXIT_IO_ERROR = 2;  // a failed file operation, standard output included
inline constexpr int EXIT_MODULE_TOO_LARGE = 3;
// Refused before anything is written: not a KYR stream, too large, the
// module itself, or a bad command line.
inline constexpr int EXIT_INPUT_REFUSED = 4;

// The largest input accepted, 16 MiB (songs make a few hundred KiB).  The
// stream is read whole for each channel and the compression passes hold a few
// times the channel code, so this bounds memory (about 0.5 GiB at worst) and
// time; a larger input is refused before any reading.
inline constexpr long long MAX_INPUT_SIZE = 16LL << 20;

// The temporary files' names, as the console lines show them.
inline constexpr const char* INTERMEDIATE_FILE = "temp";
std::string channelFileName(int channelIndex);  // "tempkyr0" .. "tempkyr5"

// `args` are the command-line arguments without the program name.  The
// temporary files go to a folder of the run's own (beside the module, or in
// $TMPDIR), removed on every exit; the module is written beside the input
// through NAME.part.
int runCompiler(const std::vector<std::string>& args, Console& console);

}  // namespace kyrpak
