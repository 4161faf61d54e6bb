#include "kyrpak/driver.hpp"

namespace kyrpak {

int runCompiler(const std::vector<std::string>&, Console&) { return 0; }

}  // namespace kyrpak
