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
inline constexpr int EXIT_IO_ERROR = 2;
inline constexpr int EXIT_MODULE_TOO_LARGE = 3;

// `args` are the command-line arguments without the program name.  Temporary
// files go to the current working directory, the module beside the input.
int runCompiler(const std::vector<std::string>& args, Console& console);

}  // namespace kyrpak
