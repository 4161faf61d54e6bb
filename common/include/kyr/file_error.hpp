// Failed file operations as values: a FileError (one fixed message per
// kind) with the file and the system error.  The drivers and mains turn them
// into console text and exit statuses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kyr {

enum class FileError {
    none,
    cannotOpen,            // the input cannot be opened (missing, no permission, ...)
    isFolder,              // a folder where a file was expected
    cannotRead,            // a read failed after opening
    tooLarge,              // the input holds more than the reader's limit
    cannotCreate,          // the output (or its NAME.part) cannot be created
    cannotWrite,           // writing or closing the output failed
    cannotReplace,         // NAME.part cannot be renamed onto NAME
    targetExists,          // an output that may not replace a file finds one there
    cannotDelete,          // a file cannot be removed
    cannotMakeFolder,      // no private folder could be made
    standardOutputFailed,  // standard output cannot be written
};

// The fixed text of each kind ("cannot open", ...).
std::string_view fileErrorMessage(FileError error);

// A failure: its kind, the file it concerns and the system error (errno).
struct FileFailure {
    FileError error = FileError::none;
    std::string path;
    int systemError = 0;
    // For tooLarge: the limit, and the size found (0 when the input has none,
    // a pipe or a device, and was read until it passed the limit).
    std::uint64_t limit = 0;
    std::uint64_t size = 0;

    bool ok() const { return error == FileError::none; }
};

// "<message> '<path>': <system error text>", e.g.
// "cannot open 'song.gym': No such file or directory".
std::string describe(const FileFailure& failure);

}  // namespace kyr
