// The console of kyrpak: every report of a pass goes through here, so the
// driver sees them in order and tests can capture them.
#pragma once

#include <string>
#include <string_view>

namespace kyrpak {

class Console {
public:
    virtual ~Console() = default;
    // Console text on standard output, flushed at once; the process
    // console throws IoError when standard output cannot be written.
    virtual void print(std::string_view text) = 0;
    // Failure reports, on standard error.
    virtual void error(std::string_view text) = 0;
    // Wait for one line of standard input and discard it; returns at once at
    // the end of the input.
    virtual void awaitLine() = 0;
};

// Collects everything, for tests and for passes run without a terminal.
class StringConsole : public Console {
public:
    void print(std::string_view text) override { out.append(text); }
    void error(std::string_view text) override { err.append(text); }
    void awaitLine() override { ++linesAwaited; }

    std::string out;
    std::string err;
    int linesAwaited = 0;
};

// Standard output, standard error and standard input of the process.
class ProcessConsole : public Console {
public:
    void print(std::string_view text) override;
    void error(std::string_view text) override;
    void awaitLine() override;
};

}  // namespace kyrpak
