#include <iostream>

#include "kyrdump/dump.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return kyrdump::runDump(args, std::cout, std::cerr);
}
