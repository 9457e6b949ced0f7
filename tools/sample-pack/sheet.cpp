/*
 * Lays the frames out on one transparent surface, four to a row, and can encode the result as PNG.
 */
#include "sheet.hpp"

#include "creature.hpp"

namespace pelu::sample {

Surface draw_sheet(const Frames& frames) {
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, SHEET_PX, SHEET_PX), cairo_surface_destroy);
    cairo_t* cr = cairo_create(surface.get());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        cairo_save(cr);
        // Frame 6 moves the origin to (512, 256).
        cairo_translate(cr, static_cast<double>(i % SHEET_COLUMNS) * CELL_PX,
                        static_cast<double>(i / SHEET_COLUMNS) * CELL_PX);
        cairo_rectangle(cr, 0, 0, CELL_PX, CELL_PX);
        // Keeps a drawing from spilling into its neighbours; the restore below lifts both clip and
        // offset.
        cairo_clip(cr);
        draw_creature(cr, frames[i], Detail{});
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    return surface;
}

// The temporary surface lives until encode_png() returns.
std::expected<Bytes, std::string> render_sheet(const Frames& frames) { return encode_png(draw_sheet(frames).get()); }

}  // namespace pelu::sample
