// The module's name, and the module layout of the format library
// (kyr/module_format.hpp) under the names kyrpak's driver uses.
#pragma once

#include <string>
#include <string_view>

#include "kyr/module_format.hpp"

namespace kyrpak {

using kyr::CHANNEL_COUNT;
using kyr::channelOffsets;
using kyr::moduleHeader;

// The module name for an input name: a last dot followed by at most three
// characters (anywhere in the name, directory part included) is cut off,
// then ".kyc" is appended.
std::string moduleName(std::string_view inputName);

}  // namespace kyrpak
