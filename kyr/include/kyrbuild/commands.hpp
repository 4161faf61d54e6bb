// The two subcommands of kyr, between the command line and the libraries.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "kyrbuild/build.hpp"

namespace kyrbuild {

inline constexpr int EXIT_ALL_CONVERTED = 0;
inline constexpr int EXIT_SOME_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

struct BuildCommand {
    BuildOptions options;
    std::vector<std::string> inputs;
    unsigned jobs = 1;
    bool json = false;      // one JSON document on `out`, nothing else
    bool progress = false;  // a progress line on `err` (a terminal, no --quiet)
    std::size_t terminalWidth = 80;  // columns of the progress line
    bool endOnSignals = false;  // SIGINT, SIGTERM, SIGHUP wait until no song is publishing
};

// Plans and builds every song, prints the table or the JSON on `out`.
// Returns EXIT_ALL_CONVERTED (every song built or up to date),
// EXIT_SOME_FAILED, or EXIT_USAGE for overrides given with more than one
// song and for an -o that is not a folder.
int runBuildCommand(const BuildCommand& command, std::ostream& out, std::ostream& err);

// The facts of each file; 0 when every file was read and recognised, else 1.
int runInfoCommand(const std::vector<std::string>& files, std::ostream& out, std::ostream& err);

// kyr info --report DIR: the album page and pictures of the modules among
// `files`, each with its stream or song (same name) among them or its
// NAME.kyr beside it; 0 when written, else 1 with the reason on `err`.
int writeInfoReport(const std::vector<std::string>& files, const std::filesystem::path& dir, bool force, std::ostream& err);

}  // namespace kyrbuild
