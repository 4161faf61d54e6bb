/*
 * Detects, inflates and deflates gzip data with zlib. inflateGzip decompresses into 64 KiB pieces
 * and hands zlib the input in slices its unsigned counters can hold. It caps the output at
 * maxSize, follows concatenated gzip members and stops quietly at trailing bytes that do not start
 * another member. Any failure leaves the result with no bytes. deflateGzip compresses the whole
 * input at best compression in one deflate call, and inflateErrorMessage words each InflateError.
 */
#include "kyrformats/gzip.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>

#include "kyr/input_kind.hpp"

namespace kyrformats {

// True only when data begins with the whole gzip signature; data shorter than it is false.
bool isGzip(std::span<const std::uint8_t> data) {
    return data.size() >= kyr::GZIP_SIGNATURE.size() &&
           std::equal(kyr::GZIP_SIGNATURE.begin(), kyr::GZIP_SIGNATURE.end(), data.begin());
}

std::string inflateErrorMessage(InflateError error, const InflateErrorDetail& detail) {
    switch (error) {
        case InflateError::none: return "no error";
        case InflateError::cannotStart: return "zlib could not start inflating";
        case InflateError::cannotRestart: return "zlib could not restart inflating";
        // The limit is shown in whole MiB, rounded down: 3 MiB and one byte shows as 3.
        case InflateError::tooLarge: return "the inflated data exceeds " + std::to_string(detail.limit >> 20) + " MiB";
        case InflateError::cutOff: return "the compressed data is cut off";
        case InflateError::damaged:
            return "the compressed data is damaged" +
                   (detail.zlibMessage.empty() ? std::string() : " (" + detail.zlibMessage + ")");
    }
    return "unknown error";
}

InflateResult inflateGzip(std::span<const std::uint8_t> data, std::size_t maxSize) {
    InflateResult result;
    z_stream zs{};
    // 16 + MAX_WBITS: expect a gzip wrapper and check its CRC and length.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) {
        result.error = InflateError::cannotStart;
        return result;
    }
    std::size_t inPos = 0;
    // Hands zlib the next piece of the input once it has used up the last.
    auto feed = [&] {
        if (zs.avail_in != 0 || inPos >= data.size()) return;
        // avail_in is a uInt, so at most UINT_MAX bytes go in at once and the rest follows in
        // later slices.
        const std::size_t take = std::min<std::size_t>(data.size() - inPos, UINT_MAX);
        zs.next_in = const_cast<Bytef*>(data.data() + inPos);
        zs.avail_in = static_cast<uInt>(take);
        inPos += take;
    };
    // The output of each inflate call lands in this piece before it is copied to the result.
    std::vector<std::uint8_t> chunk(1 << 16);
    int status = Z_OK;
    for (;;) {
        feed();
        zs.next_out = chunk.data();
        zs.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&zs, Z_NO_FLUSH);
        const std::size_t produced = chunk.size() - zs.avail_out;
        // Checked before the copy, so result.bytes never exceeds maxSize, even by part of a piece.
        if (result.bytes.size() + produced > maxSize) {
            result.error = InflateError::tooLarge;
            result.errorDetail.limit = maxSize;
            break;
        }
        result.bytes.insert(result.bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(produced));
        if (status == Z_STREAM_END) {
            // Another member may follow (gzip files can be concatenated).
            const bool more = zs.avail_in > 0 || inPos < data.size();
            if (!more) break;
            feed();
            // Leftover bytes are read as another member only when they start with the gzip
            // signature. Any other tail ends the loop with no error.
            if (!isGzip({zs.next_in, zs.avail_in})) break;  // trailing bytes
            if (inflateReset(&zs) != Z_OK) {
                result.error = InflateError::cannotRestart;
                break;
            }
            continue;
        }
        // With no input left, a call that makes no progress means the data ended before the stream
        // did. While input remains, Z_BUF_ERROR only means no progress, and the loop goes on.
        if (status == Z_BUF_ERROR && zs.avail_in == 0 && inPos >= data.size()) {
            result.error = InflateError::cutOff;
            break;
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            result.error = InflateError::damaged;
            if (zs.msg != nullptr) result.errorDetail.zlibMessage = zs.msg;
            break;
        }
    }
    inflateEnd(&zs);
    // A failed run returns no partial output.
    if (!result.ok()) result.bytes.clear();
    return result;
}

std::vector<std::uint8_t> deflateGzip(std::span<const std::uint8_t> data) {
    z_stream zs{};
    // 16 + MAX_WBITS: a gzip wrapper; zlib's own header has time 0 and no name.
    if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        // Any failure of zlib is reported as std::bad_alloc.
        throw std::bad_alloc();
    }
    // The buffer is sized by deflateBound, so one Z_FINISH call can hold the whole output.
    std::vector<std::uint8_t> out(deflateBound(&zs, static_cast<uLong>(data.size())));
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&zs, Z_FINISH);
    deflateEnd(&zs);
    // deflateBound guarantees room for all of it in one call.
    if (status != Z_STREAM_END) throw std::bad_alloc();
    // The buffer shrinks to the bytes zlib wrote.
    out.resize(zs.total_out);
    return out;
}

}  // namespace kyrformats
