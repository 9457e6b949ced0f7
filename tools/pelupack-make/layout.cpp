/*
 * Finds where the visible pixels of a pack's frames lie, chooses one scale and filter for them
 * all, and paints a sheet's sixteen frames into a 4 × 4 grid with cairo. Bounds grow from single
 * images through cells_bounds into placements; choose_drawing fits those into a cell, and
 * draw_sheet needs the same placement with the Drawing that came of it. A held frame is one
 * pointer repeated in several cells, so scans and surfaces are kept per distinct pointer. Colour
 * is straight in Image and premultiplied only inside cairo's surfaces.
 */
#include "layout.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <unordered_set>

namespace pelu::make {
namespace {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// A fully transparent pixel becomes 0 whatever colour is stored under it, so two of them compare
// equal and end no run in block_edge. Opaque black is 0xff000000 and stays apart.
std::uint32_t word(const std::uint8_t* p) {
  return p[3] == 0
             ? 0
             : std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Hard edges in few colours.
bool looks_drawn_in_pixels(const std::vector<Cells>& sheets) {
  std::unordered_set<std::uint32_t> colours;
  std::unordered_set<const Image*> seen;
  for (const Cells& cells : sheets) {
    for (const Image* image : cells) {
      if (!seen.insert(image).second) continue;
      std::uint32_t last = 0;
      for (std::size_t at = 0; at < image->rgba.size(); at += 4) {
        const std::uint8_t alpha = image->rgba[at + 3];
        if (alpha != 0 && alpha != 255) return false;
        const std::uint32_t colour = word(&image->rgba[at]);
        // Neighbours mostly share a colour; the set is asked only where it changes.
        if (alpha == 0 || colour == last) continue;
        last = colour;
        // One set serves all the sheets: 64 colours is the limit for the whole pack, and the 65th
        // ends the scan.
        if (colours.insert(colour).second && colours.size() > PIXEL_ART_MAX_COLOURS) return false;
      }
    }
  }
  return true;
}

// The edge of the square blocks a picture is drawn in: the greatest common divisor of the lengths
// of its runs of one colour along rows and columns, leaving out the runs cut by its bounds.
std::uint32_t block_edge(const Image& image, const Bounds& bounds) {
  // gcd(0, n) is n, so the first whole run sets the edge: runs of 8 and 12 give 4, and one of 6
  // brings it to 2. At 1 it can fall no further and the scan stops.
  std::uint32_t edge = 0;
  const auto runs = [&](std::uint32_t lines, std::uint32_t length, auto at) {
    for (std::uint32_t line = 0; line < lines && edge != 1; ++line) {
      std::uint32_t start = 0;
      for (std::uint32_t i = 1; i <= length; ++i) {
        if (i < length && word(at(line, i)) == word(at(line, i - 1))) continue;
        if (start != 0 && i != length) edge = std::gcd(edge, i - start);
        start = i;
      }
    }
  };
  runs(bounds.height(), bounds.width(),
       [&](std::uint32_t y, std::uint32_t x) { return image.pixel(bounds.left + x, bounds.top + y); });
  runs(bounds.width(), bounds.height(),
       [&](std::uint32_t x, std::uint32_t y) { return image.pixel(bounds.left + x, bounds.top + y); });
  // Without a complete run, as in a plain rectangle, edge is still 0; choose_drawing divides by
  // it, so the least answer is 1.
  return std::max(edge, 1u);
}

// Cairo wants colour premultiplied by alpha, in native-endian ARGB words.
Surface surface_of(const Image& image, const Bounds& bounds) {
  // The surface holds only the crop, its origin at the top left of the bounds, so frames of one
  // placement line up when painted at one point. The bounds must lie within the image.
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(bounds.width()), int(bounds.height())),
                  cairo_surface_destroy);
  cairo_surface_flush(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (std::uint32_t y = 0; y < bounds.height(); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
    for (std::uint32_t x = 0; x < bounds.width(); ++x) {
      const std::uint8_t* p = image.pixel(bounds.left + x, bounds.top + y);
      const std::uint32_t a = p[3];
      const auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      row[x] = a << 24 | pre(p[0]) << 16 | pre(p[1]) << 8 | pre(p[2]);
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

}  // namespace

Bounds Bounds::united(const Bounds& other) const {
  // An empty side is left out, not merged: the zeros of a default Bounds would drag left and top
  // to 0.
  if (empty()) return other;
  if (other.empty()) return *this;
  return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
          std::max(bottom, other.bottom)};
}

Bounds image_bounds(const Image& image) {
  // Starts inside out, so the first visible pixel sets all four sides: one at (5, 7) gives 5, 7,
  // 6, 8.
  Bounds bounds{image.width, image.height, 0, 0};
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      if (image.pixel(x, y)[3] == 0) continue;
      bounds.left = std::min(bounds.left, x);
      bounds.right = std::max(bounds.right, x + 1);
      bounds.top = std::min(bounds.top, y);
      bounds.bottom = std::max(bounds.bottom, y + 1);
    }
  }
  // With no visible pixel the sides are still crossed and width() would wrap around; zeros are
  // returned instead.
  return bounds.empty() ? Bounds{} : bounds;
}

Bounds cells_bounds(const Cells& cells) {
  Bounds bounds;
  std::unordered_set<const Image*> seen;
  for (const Image* image : cells)
    if (seen.insert(image).second) bounds = bounds.united(image_bounds(*image));
  return bounds;
}

Drawing choose_drawing(const std::vector<Cells>& sheets, const std::vector<Bounds>& placements,
                       std::optional<bool> pixel_art) {
  double fit = INFINITY;
  for (const Bounds& bounds : placements)
    fit = std::min({fit, double(CONTENT_PX) / bounds.width(), double(CONTENT_PX) / bounds.height()});
  std::uint32_t block = 0;
  for (const Cells& cells : sheets) block = std::gcd(block, block_edge(*cells[0], image_bounds(*cells[0])));
  // The user's choice overrides detection. Otherwise a sprite 10 px high qualifies with 240 / 10 ×
  // 1 = 24, while a 180 px figure with block 1 reaches only 1.33.
  const bool art = pixel_art.value_or(looks_drawn_in_pixels(sheets) && (fit * block >= 2 || block >= 2));
  if (!art) return {fit, false};
  // Whole multiples of the art's own pixels, when it need not shrink below them.
  const double multiple = std::floor(fit * block + 1e-9);
  // The scale is per source pixel, hence the division: art 40 px high in blocks of 4 has fit 6 and
  // multiple 24, so scale 6. If a block would get less than one pixel, fit is used as it is.
  return {multiple >= 1 ? multiple / block : fit, true};
}

Image draw_sheet(const Cells& cells, const Bounds& bounds, const Drawing& drawing) {
  constexpr int SHEET_PX = CELL_PX * 4;
  Surface sheet(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, SHEET_PX, SHEET_PX), cairo_surface_destroy);
  cairo_t* cr = cairo_create(sheet.get());
  // The union's centre on the cell's, its bottom on the baseline, at whole pixels.
  const double left = std::round(CELL_PX / 2.0 - bounds.width() * drawing.scale / 2);
  // A union 120 px high at scale 2 gives 248 - 240 = 8, exactly the top margin.
  const double top = std::round(BASELINE_PX - bounds.height() * drawing.scale);
  std::map<const Image*, Surface> surfaces;
  for (std::size_t cell = 0; cell < cells.size(); ++cell) {
    auto found = surfaces.find(cells[cell]);
    if (found == surfaces.end()) found = surfaces.emplace(cells[cell], surface_of(*cells[cell], bounds)).first;
    cairo_save(cr);
    const double x = double(cell % 4) * CELL_PX, y = double(cell / 4) * CELL_PX;
    cairo_rectangle(cr, x, y, CELL_PX, CELL_PX);
    cairo_clip(cr);
    // Translating before scaling keeps the offsets in sheet pixels. The source is set after both,
    // because cairo ties a pattern to the transformation in force at that moment.
    cairo_translate(cr, x + left, y + top);
    cairo_scale(cr, drawing.scale, drawing.scale);
    cairo_set_source_surface(cr, found->second.get(), 0, 0);
    // The filter belongs to the pattern, and cairo_set_source_surface makes a new one for each
    // cell.
    cairo_pattern_set_filter(cairo_get_source(cr), drawing.nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(sheet.get());

  Image out(SHEET_PX, SHEET_PX);
  const unsigned char* data = cairo_image_surface_get_data(sheet.get());
  const int stride = cairo_image_surface_get_stride(sheet.get());
  for (int y = 0; y < SHEET_PX; ++y) {
    for (int x = 0; x < SHEET_PX; ++x) {
      std::uint32_t argb;
      std::memcpy(&argb, data + std::size_t(y) * stride + std::size_t(x) * 4, 4);
      const std::uint32_t a = argb >> 24;
      if (a == 0) continue;
      std::uint8_t* p = out.pixel(std::uint32_t(x), std::uint32_t(y));
      // Same rounding as cairo's own PNG writer.
      const auto straight = [a](std::uint32_t c) { return std::uint8_t((c * 255 + a / 2) / a); };
      p[0] = straight((argb >> 16) & 0xff);
      p[1] = straight((argb >> 8) & 0xff);
      p[2] = straight(argb & 0xff);
      p[3] = std::uint8_t(a);
    }
  }
  return out;
}

}  // namespace pelu::make
