#include <iostream>

#include "kyrdump/dump.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return kyrdump::runDump(args, std::cout, std::cerr);
}
