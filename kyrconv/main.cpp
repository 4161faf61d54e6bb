#include <iostream>
#include <string>
#include <vector>

#include "kyrconv/driver.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return kyrconv::runConverter(args, std::cout, kyrconv::OUTPUT_NAME);
}
