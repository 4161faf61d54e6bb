// The toolchain's version, set once in the top CMakeLists.txt (project VERSION).
#pragma once

#include <string>
#include <string_view>

namespace kyr {

std::string_view projectVersion();

// The --version line of a program: "kyrpak 1.1".
std::string versionLine(std::string_view program);

}  // namespace kyr
