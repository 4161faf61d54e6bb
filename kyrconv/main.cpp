#include <iostream>
#include <string>
#include <vector>

#include "kyr/file_io.hpp"
#include "kyr/signal_cleanup.hpp"
#include "kyrconv/driver.hpp"

int main(int argc, char** argv) {
    kyr::installSignalCleanup();
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const int status = kyrconv::runConverter(args, std::cout, kyrconv::OUTPUT_NAME, std::cerr);
    // A run that failed has said why already, a console it could not write included.
    if (const kyr::FileFailure failure = kyr::flushStandardOutput(); !failure.ok() && status == kyrconv::EXIT_CONVERTED) {
        std::cerr << "kyrconv: " << kyr::describe(failure) << "\n";
        return kyrconv::EXIT_OUTPUT_ERROR;
    }
    return status;
}
