// The command line of the format tools (vgm2gym, kyrtag, kyr2vgm), read by
// CLI11 the same way in all three.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kyrformats/tool_io.hpp"

namespace kyrformats {

// The words that are not options are the tool's files, in order; "--" ends the
// options. "-h"/"--help" prints the tool's usage and "--version" its version
// line on standard output and ends the run with 0, as soon as it is read: an
// unknown option or a bad value elsewhere on the line does not stop them
// (only a value checked as it is read, before them, does).
// Options take values as "--name value", "--name=value" (also empty:
// "--name="), "-n value" or "-nvalue"; an option given twice keeps its last
// value. Errors are usage errors of the tool (ToolMessages::usageError).
class ToolCommandLine {
public:
    explicit ToolCommandLine(const ToolMessages& tool);

    // Where the tool adds its own options, before `read`.
    CLI::App& app() { return app_; }

    // Reads the words after the program name. Nothing when the run goes on;
    // otherwise its exit status (0 after --help or --version, EXIT_USAGE after
    // an error, which has been printed).
    std::optional<int> read(int argc, const char* const* argv);

    const std::vector<std::string>& files() const { return files_; }

private:
    const ToolMessages& tool_;
    CLI::App app_;
    std::vector<std::string> files_;
};

// A CLI11 transform for an option's value: a whole decimal number in
// [min, max], passed on without leading zeros (CLI11's own integer reading
// takes "010" as octal 8 and "0x10" as 16; here they are ten and refused).
// Any other text is refused with `what` followed by `, not "TEXT"`, after
// the option's name ("--loop: the loop frame must be ..., not "x"").
CLI::Validator wholeNumber(std::int64_t min, std::int64_t max, const std::string& what);

// A --clock value that kyr::TargetClock::read takes; the error says the range.
CLI::Validator targetClockText();

}  // namespace kyrformats
