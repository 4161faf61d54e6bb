#include <iostream>
#include <string>
#include <vector>

#include "kyrconv/driver.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return kyrconv::runConverter(args, std::cout, kyrconv::OUTPUT_NAME);
}
