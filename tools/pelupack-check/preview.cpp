/*
 * Draws a pack as the player would show it, either as a still contact sheet or as an animated
 * WebP. Both start from played_sheets, which reads and decodes the sheets on several threads and
 * gives cairo surfaces in list order; the drawing then runs on the calling thread. write_preview
 * picks the form from the output name and writes the file. A sheet that doesn't decode is carried
 * along as a null image and noted in its label, so it doesn't fail the preview.
 */
#include "preview.hpp"

#include <pango/pangocairo.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "findings.hpp"
#include "pack_sheets.hpp"
#include "sheet_image.hpp"

namespace pelu::check {
namespace {

constexpr int CELL_PX = int(pack::SHEET_EDGE_PX) / FRAMES_PER_ROW;
constexpr int STAGE_PX = 224;   // the player's window and stage
constexpr int SPRITE_PX = 160;  // the sprite box inside it, one frame at a time
constexpr double GROUND[] = {0.969, 0.961, 0.941};
constexpr double PAPER[] = {0.910, 0.894, 0.855};
constexpr double INK[] = {0.122, 0.141, 0.188};
constexpr double MUTED_INK[] = {0.400, 0.392, 0.373};

// Contact sheet
constexpr int MARGIN = 16;
constexpr int FRAME_PX = 80;
constexpr int FRAME_GAP = 4;
constexpr int TITLE_H = 32;
constexpr int LABEL_H = 24;
constexpr int ROW_GAP = 12;
// 16 frames of 80 pixels with 15 gaps of 4 between them: 1280 + 60 = 1340.
constexpr int STRIP_W = FRAMES * FRAME_PX + (FRAMES - 1) * FRAME_GAP;

// Animation
constexpr int CAPTION_H = 36;

Surface new_surface(int width, int height) {
  return Surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
}

using Cairo = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// Cairo wants colour premultiplied by alpha, in native-endian ARGB words.
Surface sheet_surface(const SheetImage& image) {
  Surface surface = new_surface(int(image.width), int(image.height));
  // Writing pixels directly needs this flush before and cairo_surface_mark_dirty after, or cairo
  // may work from a stale copy.
  cairo_surface_flush(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (std::uint32_t y = 0; y < image.height; ++y) {
    // Cairo may pad its rows, so each row's start comes from the stride in bytes; the source rows
    // are packed at width × 4.
    auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::uint8_t* p = &image.rgba[(std::size_t(y) * image.width + x) * 4];
      const std::uint32_t a = p[3];
      // Adding 127 rounds to nearest: 200 at alpha 128 gives (25600 + 127) / 255 = 100. Alpha 255
      // leaves the colour as it is and alpha 0 makes it 0.
      const auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      row[x] = a << 24 | pre(p[0]) << 16 | pre(p[1]) << 8 | pre(p[2]);
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

void fill(cairo_t* cr, const double (&colour)[3], double x, double y, double width, double height) {
  cairo_set_source_rgb(cr, colour[0], colour[1], colour[2]);
  cairo_rectangle(cr, x, y, width, height);
  cairo_fill(cr);
}

// One frame scaled to `size`; the cell is its own surface so no neighbour bleeds in at the edges.
void draw_frame(cairo_t* cr, cairo_surface_t* sheet, int frame, double x, double y, double size) {
  Surface cell(cairo_surface_create_for_rectangle(sheet, (frame % FRAMES_PER_ROW) * CELL_PX,
                                                  (frame / FRAMES_PER_ROW) * CELL_PX, CELL_PX, CELL_PX),
               cairo_surface_destroy);
  cairo_save(cr);
  cairo_rectangle(cr, x, y, size, size);
  // CAIRO_EXTEND_PAD below repeats the edge pixels without end, so without this clip the paint
  // would cover the whole canvas.
  cairo_clip(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, size / CELL_PX, size / CELL_PX);
  cairo_set_source_surface(cr, cell.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // Without padding, scaling would blend the cell's edge with transparent pixels outside it and
  // fade the border.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_restore(cr);
}

// One line of Traditional Chinese text, cut with an ellipsis at `width`; gives where it went.
Area draw_text(cairo_t* cr, const std::string& text, int x, int y, int width, const char* font,
               const double (&colour)[3]) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoContext* context = pango_layout_get_context(layout);
  pango_context_set_language(context, pango_language_from_string("zh-tw"));
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  // The layout may have cached the context's old settings; this makes it take up the new font
  // options.
  pango_layout_context_changed(layout);
  PangoFontDescription* description = pango_font_description_from_string(font);
  pango_layout_set_font_description(layout, description);
  pango_font_description_free(description);
  pango_layout_set_text(layout, text.data(), int(text.size()));
  pango_layout_set_width(layout, width * PANGO_SCALE);
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  int text_width = 0;
  int text_height = 0;
  // Measured after the width and ellipsis are set, so a text that was cut reports its shortened
  // size.
  pango_layout_get_pixel_size(layout, &text_width, &text_height);
  cairo_set_source_rgb(cr, colour[0], colour[1], colour[2]);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  return {x, y, text_width, text_height};
}

struct PlayedSheet {
  PackSheet sheet;
  Surface image{nullptr, cairo_surface_destroy};  // null when the sheet does not decode
};

std::string label(const PackSheet& sheet, bool decodes) {
  const std::string playback = sheet.loops ? "循環" : "單次";
  std::string text = sheet.name == sheet.id ? sheet.id : sheet.name + "（" + sheet.id + "）";
  text += "　" + playback + "　" + std::to_string(sheet.duration_ms) + " ms";
  if (!sheet.own_sheet) text += "　沒有自己的圖，播放時顯示 idle";
  if (!decodes) text += "　無法解碼，播放時看不到";
  return text;
}

// Every sheet decoded on several threads; a state without its own sheet shares idle's picture.
std::vector<PlayedSheet> played_sheets(std::string_view path, const pack::LoadedPack& pack) {
  const auto sheets = pack_sheets(pack);
  std::vector<PlayedSheet> played(sheets.size());
  // Runs on several threads at once without a lock: each call writes only its own element, and the
  // vector keeps its size. A read or decode error leaves the image null.
  for_each_sheet(path, sheets, [&](std::size_t index, std::expected<std::string, std::string> bytes) {
    if (!bytes) return;
    const auto image = decode_sheet(*bytes);
    if (image) played[index].image = sheet_surface(*image);
  });
  // pack_sheets puts idle first. Its image may be read now because for_each_sheet returns only
  // after its threads have finished.
  cairo_surface_t* idle = played.front().image.get();
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    played[i].sheet = sheets[i];
    // Each element destroys its surface on its own, so a shared one needs a further reference for
    // every holder.
    if (!sheets[i].own_sheet && idle != nullptr) played[i].image.reset(cairo_surface_reference(idle));
  }
  return played;
}

// A cairo surface that has failed keeps its error and ignores further drawing, so one look after
// all the drawing still catches a failed allocation.
std::expected<void, std::string> check(cairo_surface_t* surface) {
  const cairo_status_t status = cairo_surface_status(surface);
  if (status == CAIRO_STATUS_SUCCESS) return {};
  return std::unexpected(std::string(cairo_status_to_string(status)));
}

// The player's stage with frame `frame` of `sheet` in the sprite box, and the sheet's label below.
void draw_stage(cairo_t* cr, const PlayedSheet& played, int frame) {
  // The two fills cover the whole 224 × 260 canvas, which wipes the previous frame and keeps every
  // pixel opaque, as animated_webp needs.
  fill(cr, GROUND, 0, 0, STAGE_PX, STAGE_PX);
  fill(cr, PAPER, 0, STAGE_PX, STAGE_PX, CAPTION_H);
  const double inset = (STAGE_PX - SPRITE_PX) / 2.0;
  if (played.image) draw_frame(cr, played.image.get(), frame, inset, inset, SPRITE_PX);
  draw_text(cr, label(played.sheet, played.image != nullptr), 8, STAGE_PX + 9, STAGE_PX - 16, "Sans 12px", INK);
}

std::expected<void, std::string> write_file(std::string_view out, std::string_view bytes) {
  std::ofstream file{std::string(out), std::ios::binary | std::ios::trunc};
  file.write(bytes.data(), std::streamsize(bytes.size()));
  // Closing flushes what is still buffered, so the test below also catches a failure in that last
  // write; a failed open shows there too.
  file.close();
  if (!file) return std::unexpected("無法寫入預覽圖：" + std::string(out) + "：" + std::strerror(errno));
  return {};
}

}  // namespace

std::expected<ContactSheet, std::string> contact_sheet(std::string_view path, const pack::LoadedPack& pack) {
  const auto played = played_sheets(path, pack);
  const int rows = int(played.size());
  const int width = 2 * MARGIN + STRIP_W;
  // The last row has no gap after it, hence the subtraction: seven rows give 16 + 32 + 7 × 116 −
  // 12 + 16 = 864.
  const int height = MARGIN + TITLE_H + rows * (LABEL_H + FRAME_PX + ROW_GAP) - ROW_GAP + MARGIN;
  ContactSheet sheet{new_surface(width, height), {}};
  const Cairo cr(cairo_create(sheet.image.get()), cairo_destroy);
  fill(cr.get(), PAPER, 0, 0, width, height);
  const std::string title =
      pack.display_name == pack.package_name ? pack.package_name : pack.display_name + "（" + pack.package_name + "）";
  sheet.text_areas.push_back(draw_text(cr.get(), title, MARGIN, MARGIN, STRIP_W, "Sans Bold 18px", INK));
  int y = MARGIN + TITLE_H;
  for (const auto& row : played) {
    sheet.text_areas.push_back(draw_text(cr.get(), label(row.sheet, row.image != nullptr), MARGIN, y + 2, STRIP_W,
                                         "Sans 13px", row.sheet.own_sheet ? INK : MUTED_INK));
    y += LABEL_H;
    for (int frame = 0; frame < FRAMES; ++frame) {
      const int x = MARGIN + frame * (FRAME_PX + FRAME_GAP);
      fill(cr.get(), GROUND, x, y, FRAME_PX, FRAME_PX);
      // An undecodable sheet keeps its row with empty squares, so the rows still match the list.
      if (row.image) draw_frame(cr.get(), row.image.get(), frame, x, y, FRAME_PX);
    }
    y += FRAME_PX + ROW_GAP;
  }
  if (auto ok = check(sheet.image.get()); !ok) return std::unexpected(ok.error());
  return sheet;
}

std::expected<std::string, std::string> animated_webp(std::string_view path, const pack::LoadedPack& pack) {
  const auto played = played_sheets(path, pack);
  const int height = STAGE_PX + CAPTION_H;
  WebPAnimEncoderOptions options;
  WebPConfig config;
  if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config)) {
    return std::unexpected(std::string("libwebp 版本不符"));
  }
  options.anim_params.loop_count = 0;  // forever, as the player's loops do
  config.lossless = 1;
  config.method = 2;
  const std::unique_ptr<WebPAnimEncoder, decltype(&WebPAnimEncoderDelete)> encoder(
      WebPAnimEncoderNew(STAGE_PX, height, &options), WebPAnimEncoderDelete);
  const Surface canvas = new_surface(STAGE_PX, height);
  const Cairo cr(cairo_create(canvas.get()), cairo_destroy);
  WebPPicture picture;
  if (!encoder || !WebPPictureInit(&picture)) return std::unexpected(std::string("記憶體不足"));
  picture.use_argb = 1;
  picture.width = STAGE_PX;
  picture.height = height;

  // Frame k of a pass starts at k sixteenths of the cycle, rounded to the millisecond, so the
  // passes add up to the cycle exactly.
  std::uint64_t start_ms = 0;
  for (const auto& sheet : played) {
    // States borrowing idle would only play the same pictures again.
    if (!sheet.sheet.own_sheet) continue;
    const int passes = sheet.sheet.loops ? 2 : 1;
    for (int step = 0; step < passes * FRAMES; ++step) {
      draw_stage(cr.get(), sheet, step % FRAMES);
      cairo_surface_flush(canvas.get());
      // Opaque throughout, so cairo's premultiplied words are the straight BGRA libwebp reads.
      if (!WebPPictureImportBGRA(&picture, cairo_image_surface_get_data(canvas.get()),
                                 cairo_image_surface_get_stride(canvas.get()))) {
        return std::unexpected(std::string("記憶體不足"));
      }
      // Computed from the sheet's start rather than by adding rounded steps, so errors don't pile
      // up: a 1000 ms cycle starts its frames at 0, 63, 125, 188 and so on, and a second pass at
      // 1000.
      const auto at = start_ms + std::llround(double(step) * double(sheet.sheet.duration_ms) / FRAMES);
      const bool added = WebPAnimEncoderAdd(encoder.get(), &picture, int(at), &config);
      // Frees the pixels the import allocated before the result is tested, so the error path
      // releases them too; size and use_argb stay set for the next import.
      WebPPictureFree(&picture);
      if (!added) return std::unexpected("無法編碼動畫：" + std::string(WebPAnimEncoderGetError(encoder.get())));
    }
    start_ms += std::uint64_t(passes) * sheet.sheet.duration_ms;
  }
  WebPData data;
  WebPDataInit(&data);
  // A frame lasts until the next timestamp, so this call without a picture gives the last frame
  // its end.
  if (!WebPAnimEncoderAdd(encoder.get(), nullptr, int(start_ms), nullptr) ||
      !WebPAnimEncoderAssemble(encoder.get(), &data)) {
    return std::unexpected("無法編碼動畫：" + std::string(WebPAnimEncoderGetError(encoder.get())));
  }
  std::string bytes(reinterpret_cast<const char*>(data.bytes), data.size);
  WebPDataClear(&data);
  return bytes;
}

std::expected<void, std::string> write_preview(std::string_view out, std::string_view path,
                                               const pack::LoadedPack& pack) {
  if (out.ends_with(".webp")) {
    auto bytes = animated_webp(path, pack);
    if (!bytes) return std::unexpected(bytes.error());
    return write_file(out, *bytes);
  }
  // The ending is matched by exact case, so "OUT.PNG" is refused, and refused before any sheet is
  // read.
  if (!out.ends_with(".png"))
    return std::unexpected(std::string("預覽檔名須以 .png 或 .webp 結尾：") + std::string(out));
  auto sheet = contact_sheet(path, pack);
  if (!sheet) return std::unexpected(sheet.error());
  const cairo_status_t status = cairo_surface_write_to_png(sheet->image.get(), std::string(out).c_str());
  if (status != CAIRO_STATUS_SUCCESS) {
    return std::unexpected("無法寫入預覽圖：" + std::string(out) + "：" + cairo_status_to_string(status));
  }
  return {};
}

}  // namespace pelu::check
