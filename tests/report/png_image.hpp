// A PNG as rsvg-convert writes it (8 bits per channel, RGB or RGBA, not
// interlaced), decoded to pixels, so the tests can look at a picture.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace reporttest {

struct Pixel {
    int r = 0, g = 0, b = 0;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;  // row by row, alpha laid over white

    Pixel at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
};

// Nothing for a PNG of another kind or a damaged one.
std::optional<Image> decodePng(std::span<const std::uint8_t> png);

}  // namespace reporttest
