#pragma once

#include <cairo.h>

#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace pelu::sample {

using Bytes = std::vector<unsigned char>;
using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// 8-bit RGBA PNG of an ARGB32 image surface, with nothing in it but the pixels, so equal
// pixels give equal bytes.
std::expected<Bytes, std::string> encode_png(cairo_surface_t* surface);

}  // namespace pelu::sample
