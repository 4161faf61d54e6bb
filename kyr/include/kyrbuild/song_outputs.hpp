// A song's outputs on disk: whether earlier ones are up to date, and their
// publication, all of a song's files together or none.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kyrbuild/build.hpp"

namespace kyrbuild {

// Songs publish their outputs one at a time behind this gate, and a signal
// that ends the run waits at it: neither a part file nor a song with only
// some of its outputs is ever left behind.
class PublicationGate {
public:
    PublicationGate();
    std::unique_lock<std::mutex> enter();

    // Blocks SIGINT, SIGTERM and SIGHUP in the calling thread (and so in the
    // threads it starts later) and waits for them on a thread of its own,
    // which ends the program with the signal as soon as no song is
    // publishing.  Call before the workers start.  Signals the program was
    // started with as ignored stay ignored.
    void endRunOnSignals();

private:
    std::shared_ptr<std::mutex> mutex_;  // shared with the signal thread, which may outlive the run
};

// What an output records about how it was made (the extended attribute
// user.kyr.build, where the file system keeps them): the version and every
// option that changes the output's bytes.  The attribute adds the output's
// size and checksum behind it, so that bytes rewritten in place are told.
std::string buildRecord(const BuildOptions& options);

// The outputs that exist already, and whether they are this build's own and
// up to date.
struct ExistingOutputs {
    std::vector<SongOutput> missing;  // to be written
    std::optional<std::string> blocker;  // an output that is not up to date: the song fails with this
    bool allUpToDate() const { return missing.empty() && !blocker; }
};

// Without --force: an output counts as up to date when it is newer than the
// input, records the same build and still holds the bytes it records (where
// the file system records nothing, its time alone decides).
ExistingOutputs findExistingOutputs(const SongPlan& plan, const std::string& record);

struct OutputBytes {
    std::filesystem::path path;
    std::vector<std::uint8_t> bytes;
};

// Writes every file as a part file, then puts them all in place, creating
// the subfolders they need.  Without `replace`, a file that exists (or
// appears meanwhile) is never replaced: the song fails.  On failure nothing
// of the song's new files (nor folders made for them) is left.  Returns the
// error, or nothing.
std::optional<std::string> publishOutputs(const std::vector<OutputBytes>& files, bool replace,
                                          const std::string& record, PublicationGate& gate);

}  // namespace kyrbuild
