// Builds small VGM files for the tests: header fields, commands and a GD3 tag.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kyr/bytes.hpp"

namespace formatstest {

using kyr::Bytes;

struct VgmBuilder {
    std::uint32_t version = 0x160;
    std::size_t headerSize = 0x80;  // data start for 1.50 on; 0x40 before
    std::vector<std::pair<std::size_t, std::uint32_t>> fields{{0x0C, 3579545}, {0x2C, 7670453}};
    Bytes data;                           // the commands, 0x66 not added
    bool endCommand = true;
    std::optional<std::size_t> loopAt;    // offset into `data`
    std::uint32_t loopSamples = 0;
    std::optional<std::uint32_t> totalSamples;  // default: what the waits add up to, if the test sets it
    std::optional<std::array<std::string, 11>> gd3;  // UTF-8 strings

    VgmBuilder& cmd(std::initializer_list<int> bytes);
    VgmBuilder& wait(std::uint32_t samples);  // as 0x61 commands
    VgmBuilder& set(std::size_t field, std::uint32_t value);
    VgmBuilder& markLoop(std::uint32_t samples) {
        loopAt = data.size();
        loopSamples = samples;
        return *this;
    }
    Bytes build() const;
};

// A GD3 tag whose track and game names are given.
std::array<std::string, 11> gd3Names(const std::string& track, const std::string& game);

// gzip (one member) of `data`, through zlib.
Bytes gzipBytes(const Bytes& data);

}  // namespace formatstest
