// kyr info: what a file is, by its content, and its facts.
#pragma once

#include <filesystem>
#include <string>

namespace kyrbuild {

struct FileInfo {
    std::string text;   // lines for the console, each ended by "\n"
    bool known = false; // read, of a kind this toolchain knows, and sound (a broken module is not)
};

FileInfo describeFile(const std::filesystem::path& path);

}  // namespace kyrbuild
