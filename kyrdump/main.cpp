#include <iostream>

#include "kyr/file_io.hpp"
#include "kyrdump/dump.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const int status = kyrdump::runDump(args, std::cout, std::cerr);
    // The listing is the whole output: one that cannot be written is a failure.
    if (const kyr::FileFailure failure = kyr::flushStandardOutput(); !failure.ok()) {
        std::cerr << "kyrdump: " << kyr::describe(failure) << "\n";
        return kyrdump::EXIT_OUTPUT_FAILED;
    }
    return status;
}
