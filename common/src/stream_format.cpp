/*
 * Finds a stream's header: the magic followed by HEADER_STRING_COUNT zero-terminated strings,
 * after which the items begin.
 */
#include "kyr/stream_format.hpp"

#include <algorithm>

namespace kyr {

StreamHeader findStreamHeader(std::span<const std::uint8_t> file) {
    StreamHeader header;
    if (file.size() < STREAM_MAGIC.size()) {
        header.status = HeaderStatus::tooShort;
        return header;
    }
    if (!std::equal(STREAM_MAGIC.begin(), STREAM_MAGIC.end(), file.begin())) {
        // Without the magic the header stays default-constructed; hasHeader is set only past this
        // check.
        return header;
    }
    header.hasHeader = true;
    std::size_t pos = STREAM_MAGIC.size();
    for (int i = 0; i < HEADER_STRING_COUNT; ++i) {
        const auto terminator = std::find(file.begin() + static_cast<std::ptrdiff_t>(pos), file.end(), 0);
        if (terminator == file.end()) {
            // A missing terminator makes the whole rest of the file header, leaving no items.
            header.status = HeaderStatus::unterminated;
            header.headerBytes = file.size() - STREAM_MAGIC.size();
            header.itemsOffset = file.size();
            return header;
        }
        pos = static_cast<std::size_t>(terminator - file.begin()) + 1;
    }
    header.status = HeaderStatus::complete;
    header.itemsOffset = pos;
    // Counts the strings with their terminators; strings "ab" and "" would take 4 bytes.
    header.headerBytes = pos - STREAM_MAGIC.size();
    return header;
}

}  // namespace kyr
