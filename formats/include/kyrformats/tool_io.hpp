// File access and error messages shared by the three programs' drivers
// (their command line: tool_command_line.hpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kyr/input_kind.hpp"
#include "kyr/input_refusal.hpp"

namespace kyrformats {

// Exit statuses of vgm2gym, kyrtag and kyr2vgm; a bad command line gives 2,
// as in kyr and kyrdump.
inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_BAD_INPUT = 2;   // unreadable, of a kind the program does not take, or not convertible
inline constexpr int EXIT_BAD_OUTPUT = 3;  // the output or standard output cannot be written

// The same file on disk (both existing), or the same normalised path.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// `input` with its extension (if any) replaced by `extension` (".gym").
std::filesystem::path replaceExtension(const std::filesystem::path& input, std::string_view extension);

// A program's messages on standard error, each behind the program's name.
class ToolMessages {
public:
    ToolMessages(std::string_view program, std::string_view usage) : program_(program), usage_(usage) {}

    std::string_view program() const { return program_; }
    std::string_view usage() const { return usage_; }
    // "<program>: <message>", a blank line and the usage text; returns EXIT_USAGE.
    int usageError(const std::string& message) const;
    // "<program>: <message>"; returns `status`.
    int fail(int status, const std::string& message) const;

private:
    std::string_view program_;
    std::string_view usage_;
};

// The input read whole, when it is a kind the program takes; otherwise the
// failure or the refusal is printed and `status` is the exit status.
struct ToolInput {
    std::vector<std::uint8_t> bytes;
    int status = 0;
};
ToolInput readToolInput(const ToolMessages& tool, const std::filesystem::path& input, kyr::Expected expected);

// An output that exists and holds another kind of file than the program
// writes (`writes`: the kinds it counts as its own) is refused unless
// `force`: a slip in the output's name must not cost a song or a text.
// Prints the refusal and returns EXIT_BAD_OUTPUT, or nothing.  `writtenName`
// names what the program writes when the first of `writes` does not.
std::optional<int> refuseOtherKind(const ToolMessages& tool, const std::string& output,
                                   std::initializer_list<kyr::InputKind> writes, bool force,
                                   std::string_view writtenName = {});

// Writes `bytes` as `output` ("-": standard output) and prints the summary
// (on standard output, or on standard error when the output goes there)
// before the output is put in place, so that a failure of either leaves no
// output.  Returns the exit status.
int writeToolOutput(const ToolMessages& tool, const std::string& output, std::span<const std::uint8_t> bytes,
                    const std::function<void(std::ostream&)>& printSummary);

// The end of main: standard output flushed; when that fails, a message and
// EXIT_BAD_OUTPUT in place of a 0 status (no second message when the run
// failed already: its failure was said).
int finishStandardOutput(const ToolMessages& tool, int status);

// "-" as an output on a terminal is refused: binary data would fill it.
bool isTerminalOutput(const std::string& output);

}  // namespace kyrformats
