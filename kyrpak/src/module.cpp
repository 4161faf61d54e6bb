/*
 * Derives the output name: an extension of at most three characters after the last dot is dropped,
 * then ".kyc" is added, so "song.vgm" gives "song.kyc".
 */
#include "kyrpak/module.hpp"

namespace kyrpak {

std::string moduleName(std::string_view inputName) {
    std::string name(inputName);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && name.size() - dot - 1 <= 3) name.erase(dot);
    return name + ".kyc";
}

}  // namespace kyrpak
