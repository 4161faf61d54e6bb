/*
 * Decodes a PNG into rows of opaque RGB pixels so tests can look at what was drawn. It accepts
 * only 8-bit, non-interlaced truecolour (colour type 2) or truecolour with alpha (type 6), and
 * returns nullopt for anything else. It walks the chunks, reads the size and channel count from
 * IHDR, joins the IDAT chunks and inflates them with zlib. It then undoes each row's filter
 * against the row above and blends any alpha over white.
 */
#include "png_image.hpp"

#include <zlib.h>

#include <cstdlib>
#include <string>

namespace reporttest {

namespace {

// Reads four bytes at `at` as a big-endian number; the caller makes sure `at + 3` lies inside
// `bytes`.
std::uint32_t bigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
}

// Predicts from the left (a), above (b) and upper-left (c) bytes by choosing the one nearest to a
// + b - c, preferring a, then b, on ties. For example, a=10, b=20, c=15 gives p=15, pa=5, pb=5,
// pc=0, so it returns c.
int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

}  // namespace

std::optional<Image> decodePng(std::span<const std::uint8_t> png) {
    static constexpr std::uint8_t SIGNATURE[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (png.size() < 8 || !std::equal(std::begin(SIGNATURE), std::end(SIGNATURE), png.begin())) return std::nullopt;
    Image image;
    int channels = 0;
    std::vector<std::uint8_t> packed;
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so it takes 12 +
    // length bytes. The loop ends once fewer than 12 bytes remain, without needing an IEND chunk.
    for (std::size_t pos = 8; pos + 12 <= png.size();) {
        const std::uint32_t length = bigEndian32(png, pos);
        // Written as a subtraction so that pos + 12 + length cannot wrap around; the loop
        // condition keeps the left side from going below zero.
        if (png.size() - pos - 12 < length) return std::nullopt;
        const std::string type(png.begin() + static_cast<std::ptrdiff_t>(pos + 4), png.begin() + static_cast<std::ptrdiff_t>(pos + 8));
        const auto data = png.subspan(pos + 8, length);
        if (type == "IHDR") {
            if (length < 13) return std::nullopt;
            image.width = static_cast<int>(bigEndian32(data, 0));
            image.height = static_cast<int>(bigEndian32(data, 4));
            if (data[8] != 8 || data[12] != 0) return std::nullopt;  // 8 bits, not interlaced
            // Colour type 6 is RGBA and 2 is RGB; palette and greyscale images give 0 and are
            // refused.
            channels = data[9] == 6 ? 4 : data[9] == 2 ? 3 : 0;
            if (channels == 0) return std::nullopt;
        } else if (type == "IDAT") {
            packed.insert(packed.end(), data.begin(), data.end());
        }
        pos += 12 + length;
    }
    // A stream without IHDR leaves channels at 0 and ends here.
    if (channels == 0 || image.width <= 0 || image.height <= 0) return std::nullopt;
    const std::size_t stride = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(channels);
    // Each row is stored as one filter-type byte followed by its pixel bytes. For example, an RGBA
    // image 2 pixels wide and 3 high has a stride of 8 and needs (8 + 1) * 3 = 27 bytes.
    std::vector<std::uint8_t> raw((stride + 1) * static_cast<std::size_t>(image.height));
    uLongf rawSize = raw.size();
    // The inflated data must fill the buffer exactly; a short or failed inflate refuses the image.
    if (uncompress(raw.data(), &rawSize, packed.data(), packed.size()) != Z_OK || rawSize != raw.size()) return std::nullopt;

    // Starting `previous` at all zeros acts as the row above the first row, which the filters
    // require.
    std::vector<std::uint8_t> previous(stride, 0), row(stride);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* line = raw.data() + static_cast<std::size_t>(y) * (stride + 1);
        const int filter = line[0];
        for (std::size_t i = 0; i < stride; ++i) {
            // The left and upper-left neighbours are the same channel one pixel back, and they
            // count as 0 in the first pixel of a row.
            const int left = i >= static_cast<std::size_t>(channels) ? row[i - static_cast<std::size_t>(channels)] : 0;
            const int up = previous[i];
            const int upLeft = i >= static_cast<std::size_t>(channels) ? previous[i - static_cast<std::size_t>(channels)] : 0;
            int predictor = 0;
            switch (filter) {
                case 0: predictor = 0; break;
                case 1: predictor = left; break;
                case 2: predictor = up; break;
                case 3: predictor = (left + up) / 2; break;
                case 4: predictor = paeth(left, up, upLeft); break;
                default: return std::nullopt;
            }
            // The uint8 cast wraps the sum modulo 256, which is the arithmetic the filters use.
            row[i] = static_cast<std::uint8_t>(line[1 + i] + predictor);
        }
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = row.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(channels);
            const int alpha = channels == 4 ? p[3] : 255;
            // Over white, as a page shows it.
            auto over = [alpha](int c) { return (c * alpha + 255 * (255 - alpha)) / 255; };
            image.pixels.push_back({over(p[0]), over(p[1]), over(p[2])});
        }
        previous = row;
    }
    return image;
}

}  // namespace reporttest
