// pelu-bench-anchor-native [--at X,Y] SHEET CYCLE_MS [SHEET CYCLE_MS]...: the practical floor of the
// pet's work.
//
// A native GTK 3 + cairo window shaped like the pet window (224 x 224, transparent, undecorated,
// above others) that steps a 4 x 4 sheet in a 160 x 160 box, frame by frame at the sheet's rate,
// redrawing only when the frame changes. A click shows the next sheet from frame 1, as a state
// change of the pet does. Sheets are decoded and scaled once, at start. Centred on the screen, or with
// its corner at X,Y.
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define BOX 160
#define EDGE 224
#define MAX_SHEETS 32

struct Sheet {
  cairo_surface_t *scaled;  // 4 x BOX square
  double cycle_ms;
};

static struct Sheet sheets[MAX_SHEETS];
static int sheet_count;
static int shown;
static gint64 started_us;
static int frame = -1;
static GtkWidget *window;

static int current_frame(void) {
  const double elapsed_ms = (g_get_monotonic_time() - started_us) / 1e3;
  return (int)(elapsed_ms * 16 / sheets[shown].cycle_ms) % 16;
}

static gboolean on_draw(GtkWidget *widget, cairo_t *cr, gpointer data) {
  (void)widget;
  (void)data;
  frame = current_frame();
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  const int left = (EDGE - BOX) / 2;
  cairo_set_source_surface(cr, sheets[shown].scaled, left - (frame % 4) * BOX, left - (frame / 4) * BOX);
  cairo_rectangle(cr, left, left, BOX, BOX);
  cairo_fill(cr);
  return TRUE;
}

// Wakes at each frame boundary, and only then.
static gboolean on_step(gpointer data) {
  (void)data;
  if (current_frame() != frame) gtk_widget_queue_draw(window);
  const double frame_ms = sheets[shown].cycle_ms / 16;
  const double elapsed_ms = (g_get_monotonic_time() - started_us) / 1e3;
  const double next = frame_ms - (elapsed_ms - frame_ms * (long)(elapsed_ms / frame_ms));
  g_timeout_add((guint)(next + 1), on_step, NULL);
  return G_SOURCE_REMOVE;
}

static gboolean on_press(GtkWidget *widget, GdkEventButton *event, gpointer data) {
  (void)widget;
  (void)data;
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  shown = (shown + 1) % sheet_count;
  started_us = g_get_monotonic_time();
  gtk_widget_queue_draw(window);
  return TRUE;
}

static cairo_surface_t *scaled_sheet(const char *path) {
  cairo_surface_t *sheet = cairo_image_surface_create_from_png(path);
  if (cairo_surface_status(sheet) != CAIRO_STATUS_SUCCESS) {
    g_printerr("cannot read %s: %s\n", path, cairo_status_to_string(cairo_surface_status(sheet)));
    exit(1);
  }
  cairo_surface_t *scaled = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4 * BOX, 4 * BOX);
  cairo_t *cr = cairo_create(scaled);
  const double factor = 4.0 * BOX / cairo_image_surface_get_width(sheet);
  cairo_scale(cr, factor, factor);
  cairo_set_source_surface(cr, sheet, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(sheet);
  return scaled;
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  int at_x = -1;
  int at_y = -1;
  if (argc > 2 && strcmp(argv[1], "--at") == 0 && sscanf(argv[2], "%d,%d", &at_x, &at_y) == 2) {
    argv[2] = argv[0];
    argc -= 2;
    argv += 2;
  }
  if (argc < 3 || argc % 2 == 0 || argc / 2 > MAX_SHEETS) {
    g_printerr("usage: %s [--at X,Y] SHEET CYCLE_MS [SHEET CYCLE_MS]...\n", argv[0]);
    return 2;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    sheets[sheet_count].scaled = scaled_sheet(argv[i]);
    sheets[sheet_count++].cycle_ms = atof(argv[i + 1]);
  }
  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GdkVisual *visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window));
  if (visual) gtk_widget_set_visual(window, visual);
  gtk_widget_set_app_paintable(window, TRUE);
  gtk_window_set_title(GTK_WINDOW(window), "Pelu Bench Native Anchor");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
  gtk_window_set_default_size(GTK_WINDOW(window), EDGE, EDGE);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  if (at_x >= 0)
    gtk_window_move(GTK_WINDOW(window), at_x, at_y);
  else
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(window, "draw", G_CALLBACK(on_draw), NULL);
  g_signal_connect(window, "button-press-event", G_CALLBACK(on_press), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  started_us = g_get_monotonic_time();
  on_step(NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
