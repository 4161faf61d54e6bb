/*
 * Gives the build's version alone, or after a program name with a newline.
 */
#include "kyr/version.hpp"

namespace kyr {

std::string_view projectVersion() { return KYR_VERSION; }

std::string versionLine(std::string_view program) {
    return std::string(program) + " " + std::string(projectVersion()) + "\n";
}

}  // namespace kyr
