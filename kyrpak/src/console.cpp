#include "kyrpak/console.hpp"

#include <cstdio>
#include <iostream>
#include <string>

namespace kyrpak {

void ProcessConsole::print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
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
