/*
 * Encodes a cairo image surface as a PNG in memory, using zlib for compression and checksums.
 * encode_png() checks the surface, turns its pixels into straight RGBA rows, deflates them in one
 * go and wraps the result in three chunks. No timestamp or text chunk is added.
 */
#include "png.hpp"

#include <zlib.h>

#include <cstdint>
#include <cstring>

namespace pelu::sample {
namespace {

// Most significant byte first, as PNG requires: 1024 is appended as 00 00 04 00.
void put_be32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

// The length field counts the body alone, but the checksum covers the type and the body, hence
// type_at is taken after the length is written. The type array has five chars because of the
// literal's terminator, which is not copied.
void put_chunk(Bytes& out, const char (&type)[5], const Bytes& body) {
    put_be32(out, static_cast<std::uint32_t>(body.size()));
    const std::size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    const uLong crc = crc32(0, out.data() + type_at, static_cast<uInt>(4 + body.size()));
    put_be32(out, static_cast<std::uint32_t>(crc));
}

// Cairo keeps colour premultiplied by alpha; PNG wants it straight. Same rounding as cairo's own
// PNG writer.
unsigned char unpremultiply(std::uint32_t colour, std::uint32_t alpha) {
    // Alpha must not be 0. Adding alpha / 2 rounds to nearest: colour 64 at alpha 128 gives (16320
    // + 64) / 128 = 128.
    return static_cast<unsigned char>((colour * 255 + alpha / 2) / alpha);
}

// Rows without a filter: for these flat-coloured drawings that deflates smaller than any of the
// PNG filters.
Bytes scanlines(cairo_surface_t* surface) {
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    Bytes raw;
    raw.reserve(static_cast<std::size_t>(height) * (1 + 4 * static_cast<std::size_t>(width)));
    for (int y = 0; y < height; ++y) {
        // Each PNG row starts with its filter type, and 0 means none.
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel;
            // Rows are found by stride, which may be larger than width * 4.
            std::memcpy(&pixel, data + y * stride + x * 4, sizeof pixel);
            const std::uint32_t a = pixel >> 24;
            if (a == 0) {
                // A fully transparent pixel becomes four zero bytes, which also keeps alpha 0 away
                // from the division in unpremultiply().
                raw.insert(raw.end(), 4, 0);
                continue;
            }
            raw.push_back(unpremultiply((pixel >> 16) & 0xff, a));
            raw.push_back(unpremultiply((pixel >> 8) & 0xff, a));
            raw.push_back(unpremultiply(pixel & 0xff, a));
            raw.push_back(static_cast<unsigned char>(a));
        }
    }
    return raw;
}

std::expected<Bytes, std::string> deflate_all(const Bytes& raw) {
    z_stream stream{};
    // 15 window bits select the zlib wrapper that PNG expects around the data.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        return std::unexpected(std::string("PNG: deflateInit2 failed"));
    }
    // deflateBound() allows for the worst case under the settings just made, so a single Z_FINISH
    // call can complete the stream.
    Bytes out(deflateBound(&stream, static_cast<uLong>(raw.size())));
    // The cast only satisfies zlib's pointer type; deflate reads the input without changing it.
    stream.next_in = const_cast<Bytef*>(raw.data());
    stream.avail_in = static_cast<uInt>(raw.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) return std::unexpected(std::string("PNG: deflate failed"));
    return out;
}

}  // namespace

std::expected<Bytes, std::string> encode_png(cairo_surface_t* surface) {
    // Pending drawing must reach the pixel buffer before it is read directly.
    cairo_surface_flush(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        return std::unexpected(std::string("PNG: ") + cairo_status_to_string(cairo_surface_status(surface)));
    }
    // scanlines() assumes four bytes per pixel with alpha on top, so other formats are turned away
    // here.
    if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        return std::unexpected(std::string("PNG: not an ARGB32 image surface"));
    }
    auto idat = deflate_all(scanlines(surface));
    if (!idat) return std::unexpected(idat.error());

    Bytes header;
    put_be32(header, static_cast<std::uint32_t>(cairo_image_surface_get_width(surface)));
    put_be32(header, static_cast<std::uint32_t>(cairo_image_surface_get_height(surface)));
    constexpr unsigned char BIT_DEPTH = 8, RGBA = 6, DEFLATE = 0, ADAPTIVE = 0, NOT_INTERLACED = 0;
    header.insert(header.end(), {BIT_DEPTH, RGBA, DEFLATE, ADAPTIVE, NOT_INTERLACED});

    constexpr unsigned char SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes png(std::begin(SIGNATURE), std::end(SIGNATURE));
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", *idat);
    put_chunk(png, "IEND", {});
    return png;
}

}  // namespace pelu::sample
