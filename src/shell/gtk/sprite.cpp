// The character drawn by the host in the pet window, below the page's transparent view: the frames of
// the sheet the page asks for, stepped on the monotonic clock, a redraw only where the sheet paints,
// and the window's X shapes following the frame on screen so that clicks around the character reach
// what lies below it.
#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "shell/gtk/backend.hpp"
#include "shell/gtk/sprite_sheets.hpp"
#include "shell/sprite/requests.hpp"
#include "shell/x11/desktop.hpp"

namespace pelu::shell::gtk {

// Where the drawn sheet stands: which sheet, which way, in which box of which window.
struct Place {
  const PreparedSheet* sheet = nullptr;
  bool mirrored = false;
  bool sleeping = false;
  Rect box;
  Rect stage;
  int width = 0;  // the window's, device px
  int height = 0;
  bool operator==(const Place&) const = default;
};

// What the drawn sheet covers where it stands, worked out once for each place: the redraws of the
// whole sheet and of each step (logical px), and each frame's shapes (device px, with the page's
// panel).
struct Placement : Place {
  cairo_region_t* redraw = nullptr;                     // owned
  std::array<cairo_region_t*, sprite::FRAMES> steps{};  // owned, each made when first needed
  std::array<std::optional<std::vector<Rect>>, sprite::FRAMES> grab;
  std::array<std::optional<std::vector<Rect>>, sprite::FRAMES> solid;

  explicit Placement(const Place& place) : Place(place) {}
  Placement(const Placement&) = delete;
  Placement& operator=(const Placement&) = delete;
  ~Placement() {
    if (redraw) cairo_region_destroy(redraw);
    for (cairo_region_t* step : steps)
      if (step) cairo_region_destroy(step);
  }
};

struct SpriteLayer {
  Window* window = nullptr;
  std::unique_ptr<Placement> placement;
  std::optional<sprite::Show> wanted;  // as the page last asked, drawn once its sheet is ready
  std::vector<Responder> waiting;      // for `wanted`'s first frame on screen
  sprite::Playback playback;           // what is drawn
  std::shared_ptr<PreparedSheet> sheet;
  std::optional<sprite::Stage> stage;
  int drawn_frame = -1;
  bool reply_after_paint = false;
  guint step = 0;  // the timeout of the next frame change
  // The shapes last given to X; nullopt for the default shape.
  std::optional<std::vector<Rect>> input_shape;
  std::optional<std::vector<Rect>> bounding_shape;
  bool shapes_set = false;
  std::vector<Connection> connections;
};

namespace {

using sprite::Clock;

int scale_of(const Window& window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window.window)); }

bool mapped(const Window& window) { return window.window && gtk_widget_get_mapped(GTK_WIDGET(window.window)); }

// The stage the page last gave, else the whole window.
sprite::Stage stage_of(const SpriteLayer& layer) {
  if (layer.stage) return *layer.stage;
  int width = 0;
  int height = 0;
  gtk_window_get_size(layer.window->window, &width, &height);
  return {0, 0, double(width), double(height)};
}

bool drawing(const SpriteLayer& layer) { return layer.sheet && layer.playback.shown(); }

// A region of the box (device px, relative to the frame's corner) placed in the window, mirrored
// about the box's centre when the sheet is.
sprite::Region in_window(const Placement& place, const sprite::Region& region) {
  const sprite::Region& placed = place.mirrored ? sprite::mirrored(region, place.box.width) : region;
  return sprite::translated(placed, place.box.x, place.box.y);
}

cairo_region_t* region_of(const sprite::Region& rects) {
  static_assert(sizeof(cairo_rectangle_int_t) == sizeof(Rect));
  return cairo_region_create_rectangles(reinterpret_cast<const cairo_rectangle_int_t*>(rects.data()),
                                        static_cast<int>(rects.size()));
}

std::vector<Rect> rectangles_of(cairo_region_t* region) {
  std::vector<Rect> rects(cairo_region_num_rectangles(region));
  for (int i = 0; i < static_cast<int>(rects.size()); ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(region, i, &r);
    rects[i] = {r.x, r.y, r.width, r.height};
  }
  return rects;
}

// A region of the box placed in the window, in the widget's logical px, every pixel touched kept.
cairo_region_t* redraw_region(const Placement& place, const sprite::Region& region) {
  const int scale = place.sheet->scale();
  sprite::Region logical = in_window(place, region);
  for (Rect& r : logical) {
    const int x = r.x / scale - (r.x % scale < 0);
    const int y = r.y / scale - (r.y % scale < 0);
    r = {x, y, (r.x + r.width + scale - 1) / scale - x, (r.y + r.height + scale - 1) / scale - y};
  }
  return region_of(logical);
}

// The placement of what is drawn now, made anew when the sheet, the stage or the window changed.
Placement& placement(SpriteLayer& layer) {
  const auto& shown = *layer.playback.shown();
  const int scale = layer.sheet->scale();
  int width = 0;
  int height = 0;
  gtk_window_get_size(layer.window->window, &width, &height);
  const sprite::Stage stage = stage_of(layer);
  const Place place{.sheet = layer.sheet.get(),
                    .mirrored = shown.mirrored,
                    .sleeping = shown.sleeping,
                    .box = sprite::box_rect(stage, scale),
                    .stage = sprite::stage_rect(stage, scale),
                    .width = width * scale,
                    .height = height * scale};
  if (layer.placement && static_cast<const Place&>(*layer.placement) == place) return *layer.placement;
  layer.placement = std::make_unique<Placement>(place);
  layer.placement->redraw = redraw_region(*layer.placement, layer.sheet->shadows(shown.sleeping).shadows.painted);
  return *layer.placement;
}

// Whatever the sheet can paint, for a new sheet or place.
void invalidate(SpriteLayer& layer) {
  if (!drawing(layer) || !layer.window->window) return;
  gtk_widget_queue_draw_region(GTK_WIDGET(layer.window->window), placement(layer).redraw);
}

// From the frame drawn to `frame`: only what differs between the two when it is the next one.
void invalidate_step(SpriteLayer& layer, int frame) {
  if (!layer.window->window) return;
  const int from = layer.drawn_frame;
  if (from < 0 || frame != (from + 1) % sprite::FRAMES) return invalidate(layer);
  Placement& place = placement(layer);
  cairo_region_t*& step = place.steps[from];
  if (!step) step = redraw_region(place, layer.sheet->shadows(place.sleeping).shadows.steps[from]);
  gtk_widget_queue_draw_region(GTK_WIDGET(layer.window->window), step);
}

// The frame's region, and all of the window outside the stage (the page's panel), in device px.
const std::vector<Rect>& window_shape(Placement& place, const sprite::Region& frame_region,
                                      std::optional<std::vector<Rect>>& kept) {
  if (kept) return *kept;
  const cairo_rectangle_int_t whole{0, 0, place.width, place.height};
  const cairo_rectangle_int_t stage{place.stage.x, place.stage.y, place.stage.width, place.stage.height};
  cairo_region_t* region = region_of(in_window(place, frame_region));
  cairo_region_t* panel = cairo_region_create_rectangle(&whole);
  cairo_region_subtract_rectangle(panel, &stage);
  cairo_region_union(region, panel);
  cairo_region_intersect_rectangle(region, &whole);
  kept = rectangles_of(region);
  cairo_region_destroy(panel);
  cairo_region_destroy(region);
  return *kept;
}

void give_shape(Window& window, x11::Shape kind, std::optional<std::vector<Rect>>& last,
                std::optional<std::vector<Rect>> shape, bool force) {
  if (!force && last == shape) return;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window.window));
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(surface));
  std::optional<std::span<const Rect>> rects;
  if (shape) rects = std::span<const Rect>(*shape);
  x11::set_shape(display, gdk_x11_window_get_xid(surface), kind, rects);
  last = std::move(shape);
}

void apply_shapes(SpriteLayer& layer, bool force = false) {
  Window& window = *layer.window;
  if (!mapped(window)) return;
  const bool frame = drawing(layer) && layer.drawn_frame >= 0;
  Placement* place = frame ? &placement(layer) : nullptr;
  const int at = layer.drawn_frame;
  std::optional<std::vector<Rect>> input;
  if (window.click_through)
    input = std::vector<Rect>{};
  else if (place)
    input = window_shape(*place, layer.sheet->shapes().grab[at], place->grab[at]);
  std::optional<std::vector<Rect>> bounding;
  // Where no compositing manager blends the window with what lies below, only the character shows.
  if (place && !gdk_screen_is_composited(gtk_widget_get_screen(GTK_WIDGET(window.window))))
    bounding = window_shape(*place, layer.sheet->shapes().solid[at], place->solid[at]);
  force = force || !layer.shapes_set;
  give_shape(window, x11::Shape::input, layer.input_shape, std::move(input), force);
  give_shape(window, x11::Shape::bounding, layer.bounding_shape, std::move(bounding), force);
  layer.shapes_set = true;
}

void stop_stepping(SpriteLayer& layer) {
  if (layer.step) g_source_remove(layer.step);
  layer.step = 0;
}

void arm_step(SpriteLayer& layer);

gboolean on_step(gpointer data) {
  auto& layer = *static_cast<SpriteLayer*>(data);
  layer.step = 0;
  const int frame = layer.playback.frame(Clock::now());
  if (frame != layer.drawn_frame) {
    invalidate_step(layer, frame);
    // The shape follows the frame now, rather than a paint later, so that a click meets what it sees.
    layer.drawn_frame = frame;
    apply_shapes(layer);
  }
  arm_step(layer);
  return G_SOURCE_REMOVE;
}

// One timeout to the next frame change, made again at each: a repeating timer drifts off the frames.
void arm_step(SpriteLayer& layer) {
  stop_stepping(layer);
  if (!drawing(layer) || !mapped(*layer.window)) return;
  const auto now = Clock::now();
  const auto next = layer.playback.next_change(now);
  if (!next) return;
  const double wait_ms = std::chrono::duration<double, std::milli>(*next - now).count();
  layer.step = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(std::max(0.0, std::ceil(wait_ms))), on_step,
                                  &layer, nullptr);
}

void answer_waiting(SpriteLayer& layer, const Reply& reply) {
  for (const Responder& respond : std::exchange(layer.waiting, {})) respond(reply);
}

void tell_shown(App::Backend& backend);

// Draws what the page asked for once its sheet is prepared; until then the last one goes on.
void take_wanted(SpriteLayer& layer) {
  Window& window = *layer.window;
  if (!layer.wanted) return;
  auto found = window.backend->sprite_sheets->find(layer.wanted->sheet, scale_of(window));
  if (std::holds_alternative<std::monostate>(found)) return;
  if (auto* failure = std::get_if<std::string>(&found)) {
    invalidate(layer);
    layer.wanted.reset();
    layer.playback.clear();
    layer.sheet.reset();
    layer.placement.reset();
    answer_waiting(layer, std::unexpected(*failure));
  } else {
    invalidate(layer);
    layer.sheet = std::get<std::shared_ptr<PreparedSheet>>(std::move(found));
    layer.playback.show(*std::exchange(layer.wanted, std::nullopt));
    // The page hears back once the frame is on screen; an unmapped window shows nothing to wait for.
    if (!mapped(window)) answer_waiting(layer, nullptr);
    // A new key is not painted yet: its first frame and shape come with its first paint.
    layer.drawn_frame = layer.playback.frame(Clock::now());
    invalidate(layer);
    // Something is queued even for a sheet that paints nothing, so that its reply comes.
    const Rect box = sprite::box_rect(stage_of(layer), layer.sheet->scale());
    const int scale = layer.sheet->scale();
    gtk_widget_queue_draw_area(GTK_WIDGET(window.window), box.x / scale, box.y / scale, box.width / scale,
                               box.height / scale);
  }
  apply_shapes(layer);
  tell_shown(*window.backend);
}

// Below the page: the toplevel's own drawing comes before its child, the web view.
gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto& layer = *static_cast<SpriteLayer*>(data);
  if (!drawing(layer)) return FALSE;
  const auto& shown = *layer.playback.shown();
  const PreparedSheet& sheet = *layer.sheet;
  const int on_the_clock = layer.playback.paint(Clock::now());
  // The steps choose the frame and redraw only what it changes; a paint in between shows their frame.
  const int frame = layer.drawn_frame >= 0 ? layer.drawn_frame : on_the_clock;
  const int scale = sheet.scale();
  const int cell = sheet.cell();
  const Rect box = placement(layer).box;
  const auto& shadows = layer.sheet->shadows(shown.sleeping);
  const sprite::ShadowStyle& style = shown.sleeping ? sprite::ASLEEP_SHADOW : sprite::AWAKE_SHADOW;

  cairo_save(cr);
  cairo_scale(cr, 1.0 / scale, 1.0 / scale);
  if (shown.mirrored) {
    cairo_translate(cr, box.x + cell, box.y);
    cairo_scale(cr, -1, 1);
  } else {
    cairo_translate(cr, box.x, box.y);
  }
  const sprite::AlphaMask& mask = shadows.shadows.masks[frame];
  cairo_set_source_rgba(cr, style.red, style.green, style.blue, style.alpha);
  cairo_mask_surface(cr, shadows.masks[frame], mask.area.x, mask.area.y + shadows.shadows.offset_y);
  const Rect source = sprite::frame_rect(frame, cell);
  cairo_set_source_surface(cr, sheet.image(), -source.x, -source.y);
  cairo_rectangle(cr, 0, 0, cell, cell);
  cairo_fill(cr);
  cairo_restore(cr);

  if (frame != layer.drawn_frame) {
    layer.drawn_frame = frame;
    apply_shapes(layer);
  }
  if (!layer.wanted && !layer.waiting.empty()) layer.reply_after_paint = true;
  // A new key's clock starts at its first paint, and its steps with it.
  if (!layer.step) arm_step(layer);
  return FALSE;
}

void on_after_paint(GdkFrameClock*, gpointer data) {
  auto& layer = *static_cast<SpriteLayer*>(data);
  if (!std::exchange(layer.reply_after_paint, false)) return;
  answer_waiting(layer, nullptr);
}

void on_realize(GtkWidget* widget, gpointer data) {
  auto& layer = *static_cast<SpriteLayer*>(data);
  layer.connections.emplace_back(gtk_widget_get_frame_clock(widget), "after-paint", G_CALLBACK(on_after_paint), &layer);
}

// Hidden, nothing steps and the phase stands still, as the page's paused animation did.
gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
  auto& layer = *static_cast<SpriteLayer*>(data);
  layer.playback.resume(Clock::now());
  // A window manager reads a client's shape when it changes: given again after every map.
  apply_shapes(layer, true);
  arm_step(layer);
  return FALSE;
}

gboolean on_unmap(GtkWidget*, GdkEvent*, gpointer data) {
  auto& layer = *static_cast<SpriteLayer*>(data);
  layer.playback.pause(Clock::now());
  stop_stepping(layer);
  answer_waiting(layer, nullptr);
  return FALSE;
}

gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  apply_shapes(*static_cast<SpriteLayer*>(data));
  return FALSE;
}

// Prepared again for the new scale; the phase goes on meanwhile.
void on_scale(GObject*, GParamSpec*, gpointer data) {
  auto& layer = *static_cast<SpriteLayer*>(data);
  if (!drawing(layer)) return;
  invalidate(layer);
  if (!layer.wanted) layer.wanted = *layer.playback.shown();
  layer.sheet.reset();
  layer.placement.reset();
  take_wanted(layer);
}

void on_composited_changed(GdkScreen*, gpointer data) { apply_shapes(*static_cast<SpriteLayer*>(data)); }

void tell_shown(App::Backend& backend) {
  std::vector<std::pair<std::string, int>> shown;
  for (const auto& window : backend.windows) {
    if (!window->sprite || !window->window) continue;
    const int scale = scale_of(*window);
    if (window->sprite->wanted) shown.emplace_back(window->sprite->wanted->sheet, scale);
    if (auto& drawn = window->sprite->playback.shown(); drawn && window->sprite->sheet)
      shown.emplace_back(drawn->sheet, window->sprite->sheet->scale());
  }
  backend.sprite_sheets->set_shown(std::move(shown));
}

Reply show(SpriteLayer& layer, const Value& args, Responder respond) {
  auto request = sprite::show_request(args);
  if (!request) return std::unexpected(request.error());
  layer.wanted = std::move(*request);
  layer.waiting.push_back(std::move(respond));
  take_wanted(layer);
  return nullptr;
}

void hide(SpriteLayer& layer) {
  invalidate(layer);
  layer.wanted.reset();
  layer.playback.clear();
  layer.sheet.reset();
  layer.placement.reset();
  layer.drawn_frame = -1;
  stop_stepping(layer);
  answer_waiting(layer, nullptr);
  apply_shapes(layer);
  tell_shown(*layer.window->backend);
}

Reply set_stage(SpriteLayer& layer, const Value& args) {
  auto stage = sprite::stage_request(args);
  if (!stage) return std::unexpected(stage.error());
  if (layer.stage == *stage) return nullptr;
  invalidate(layer);
  layer.stage = *stage;
  invalidate(layer);
  apply_shapes(layer);
  return nullptr;
}

}  // namespace

void SpriteLayerDeleter::operator()(SpriteLayer* layer) const {
  stop_stepping(*layer);
  // A pet that goes takes its sheets prepared ahead with it.
  if (auto& sheets = layer->window->backend->sprite_sheets) sheets->prepare_ahead(layer->window->label, {}, 1);
  delete layer;
}

void attach_sprite(Window& window) {
  window.sprite.reset(new SpriteLayer);
  SpriteLayer& layer = *window.sprite;
  layer.window = &window;
  GtkWidget* widget = GTK_WIDGET(window.window);
  gtk_widget_add_events(widget, GDK_STRUCTURE_MASK);
  layer.connections.emplace_back(GTK_WIDGET(window.window), "draw", G_CALLBACK(on_draw), &layer);
  layer.connections.emplace_back(widget, "realize", G_CALLBACK(on_realize), &layer);
  layer.connections.emplace_back(widget, "map-event", G_CALLBACK(on_map), &layer);
  layer.connections.emplace_back(widget, "unmap-event", G_CALLBACK(on_unmap), &layer);
  layer.connections.emplace_back(widget, "configure-event", G_CALLBACK(on_configure), &layer);
  layer.connections.emplace_back(widget, "notify::scale-factor", G_CALLBACK(on_scale), &layer);
  layer.connections.emplace_back(gtk_widget_get_screen(widget), "composited-changed", G_CALLBACK(on_composited_changed),
                                 &layer);
}

void sprite_operation(Window& window, bridge::ShellOperation operation, const Value& args, Responder respond) {
  SpriteLayer& layer = *window.sprite;
  switch (operation) {
    case bridge::ShellOperation::sprite_show:
      if (auto failed = show(layer, args, respond); !failed) respond(std::move(failed));
      return;
    case bridge::ShellOperation::sprite_hide: hide(layer); return respond(nullptr);
    case bridge::ShellOperation::sprite_stage: return respond(set_stage(layer, args));
    default: return respond(std::unexpected(not_allowed_text(bridge::name_of(operation))));
  }
}

void reset_sprite(Window& window) {
  if (!window.sprite) return;
  hide(*window.sprite);
  window.sprite->stage.reset();
}

void refresh_shapes(Window& window) {
  if (!window.sprite || !mapped(window)) return;
  apply_shapes(*window.sprite, true);
  gdk_display_flush(gtk_widget_get_display(GTK_WIDGET(window.window)));
}

void start_sprite_sheets(App::Backend& backend) {
  // A sheet is named by a URL of the private origin that the host's resources serve.
  auto source = [&backend](const std::string& url) -> std::shared_ptr<const std::string> {
    if (!url.starts_with(ORIGIN) || !backend.resources) return nullptr;
    const std::string path = url.substr(ORIGIN.size() - 1);
    if (!path.starts_with(backend.resource_prefix)) return nullptr;
    auto resource = backend.resources(path);
    return resource ? resource->bytes : nullptr;
  };
  auto finished = [&backend] {
    for (const auto& window : backend.windows)
      if (window->sprite && window->window) take_wanted(*window->sprite);
  };
  backend.sprite_sheets = std::make_unique<SpriteSheets>(std::move(source), std::move(finished));
}

}  // namespace pelu::shell::gtk
