/*
 * Installs signal cleanup, then runs the compiler on the arguments after the program name and
 * returns its status.
 */
#include "kyr/signal_cleanup.hpp"
#include "kyrpak/driver.hpp"

int main(int argc, char** argv) {
    kyr::installSignalCleanup();
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    kyrpak::ProcessConsole console;
    return kyrpak::runCompiler(args, console);
}
