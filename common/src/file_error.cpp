/*
 * Turns a file failure into one line of text for the user: a phrase for the error, the path in
 * quotes when there is one, then either the size and the limit or the system's own text for the
 * error number.
 */
#include "kyr/file_error.hpp"

#include <cstring>

namespace kyr {

std::string_view fileErrorMessage(FileError error) {
    switch (error) {
        case FileError::none: return "no error";
        case FileError::cannotOpen: return "cannot open";
        // A folder gets the same phrase as a failed read; the error number the failure carries
        // adds the system's wording after it.
        case FileError::isFolder: return "cannot read";
        case FileError::cannotRead: return "cannot read";
        case FileError::tooLarge: return "file too large";
        case FileError::cannotCreate: return "cannot create";
        case FileError::cannotWrite: return "cannot write";
        case FileError::cannotReplace: return "cannot replace";
        case FileError::targetExists: return "will not replace";
        case FileError::cannotDelete: return "cannot delete";
        case FileError::cannotMakeFolder: return "cannot make a temporary folder in";
        case FileError::standardOutputFailed: return "cannot write standard output";
    }
    // Reached only for a value outside the listed enumerators, since every case returns.
    return "unknown error";
}

std::string describe(const FileFailure& failure) {
    std::string text(fileErrorMessage(failure.error));
    if (!failure.path.empty()) text += " '" + failure.path + "'";
    if (failure.error == FileError::tooLarge) {
        text += ": ";
        // A size of 0 leaves out the byte count. For example, size 5000000 and limit 4194304 on
        // path x give "file too large 'x': 5000000 bytes, more than the limit of 4194304 bytes".
        if (failure.size != 0) text += std::to_string(failure.size) + " bytes, ";
        text += "more than the limit of " + std::to_string(failure.limit) + " bytes";
    } else if (failure.systemError != 0) {
        text += ": ";
        text += std::strerror(failure.systemError);
    }
    return text;
}

}  // namespace kyr
