#include "kyrdump/dump.hpp"

namespace kyrdump {

int runDump(const std::vector<std::string>&, std::ostream&, std::ostream&) { return EXIT_USAGE; }

}  // namespace kyrdump
