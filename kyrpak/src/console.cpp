#include "kyrpak/console.hpp"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>

#include "kyrpak/block_io.hpp"

namespace kyrpak {

void ProcessConsole::print(std::string_view text) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (!written || std::fflush(stdout) != 0) {
        // The console is the run's report: a run that cannot show it stops.
        throw IoError({kyr::FileError::standardOutputFailed, "", errno != 0 ? errno : EIO});
    }
}

void ProcessConsole::error(std::string_view text) {
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void ProcessConsole::awaitLine() {
    std::string line;
    std::getline(std::cin, line);
}

}  // namespace kyrpak
