#include "icon.hpp"

#include "animations.hpp"
#include "creature.hpp"

#include <algorithm>

namespace pelu::sample {
namespace {

Detail detail_for(int size) {
    if (size <= 16) {
        return {.eye_scale = 1.35,
                .belly = false,
                .cheeks = false,
                .mouth = false,
                .sprout = false,
                .paws = false,
                .highlights = false};
    }
    if (size <= 24) {
        return {.eye_scale = 1.3,
                .belly = false,
                .cheeks = false,
                .mouth = true,
                .sprout = true,
                .paws = false,
                .highlights = false};
    }
    return Detail{};
}

// Outline of at least this many icon pixels, so the silhouette holds at every size.
double min_outline_px(int size) { return size <= 16 ? 1.1 : size <= 24 ? 1.3 : 1.5; }

}  // namespace

std::expected<Bytes, std::string> render_icon(int size) {
    // The part of the cell the character fills, sprout and feet included; without a sprout the
    // body can use more of a tiny icon.
    Detail detail = detail_for(size);
    const double top = detail.sprout ? 52 : 76, bottom = 226, side = 52;
    const double extent = std::max(bottom - top, 256 - 2 * side);
    const double scale = size / extent;
    detail.outline = std::max(Detail{}.outline, min_outline_px(size) / scale);

    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size), cairo_surface_destroy);
    cairo_t* cr = cairo_create(surface.get());
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -(128 - extent / 2), -(top + bottom - extent) / 2);
    draw_creature(cr, idle_frames()[0], detail);
    cairo_destroy(cr);
    return encode_png(surface.get());
}

}  // namespace pelu::sample
