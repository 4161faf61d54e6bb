// Removal of a run's unfinished files when a signal ends the program.
//
// The program's one piece of mutable global state, because a signal handler
// can reach nothing else: a fixed table of paths (no allocation, no locks).
// A handler installed for SIGINT, SIGTERM, SIGHUP and SIGPIPE unlinks every
// registered file, then removes every registered folder, then raises the
// signal again with its default action, so the program ends as it would have.
// Only async-signal-safe calls (unlink, rmdir, sigaction, raise) run in it.
//
// Paths are registered absolute, so a change of working folder does not
// matter; a path that does not fit a slot (or a full table) is not
// registered, and registerCleanup returns -1.
#pragma once

#include <signal.h>

#include <filesystem>

namespace kyr {

// Installs the handler; call once at the start of main.  Signals that the
// program was started with as ignored stay ignored.
void installSignalCleanup();

enum class CleanupKind { file, folder };

// Returns a slot number for unregisterCleanup, or -1.
int registerCleanup(const std::filesystem::path& path, CleanupKind kind);
// Forgets the slot (nothing for -1).
void unregisterCleanup(int slot);

// Holds the cleanup signals back for its lifetime (in the calling thread), so
// that a thing whose name is known only once it exists (mkdtemp) is created
// and registered with no moment between the two for a signal to land in.
class CleanupSignalsHeld {
public:
    CleanupSignalsHeld();
    ~CleanupSignalsHeld();
    CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
    CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

}  // namespace kyr
