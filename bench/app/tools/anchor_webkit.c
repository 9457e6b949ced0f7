// pelu-bench-anchor-webkit [--at X,Y] SHEET CYCLE_MS [SHEET CYCLE_MS]...: a bare web view doing the
// pet's work as a page would.
//
// The pet window's shape, with the web view set up as the program sets up its own (the environment of
// its web processes and the view's settings, web_view_setup.h), showing nothing but the sprite: the
// same 160 x 160 element with the same stepped CSS animation over a data URL of the sheet, centred in a
// 224 x 224 stage. A click replaces the element with one showing the next sheet, which starts again at
// frame 1. Centred on the screen, or with its corner at X,Y.
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/web_view_setup.h"

static const char STYLE[] =
    "html,body{margin:0;background:transparent!important;overflow:hidden}"
    ".stage{display:grid;place-items:center;width:224px;height:224px}"
    ".sprite{width:160px;height:160px;background-repeat:no-repeat;background-position:0% 0%;"
    "background-size:400% 400%;filter:drop-shadow(0 8px 10px rgb(11 22 15 / 20%));"
    "animation:pelu-sprite-x var(--quarter-duration,.75s) steps(4) infinite,"
    "pelu-sprite-y var(--duration,3s) steps(4) infinite;pointer-events:none}"
    "@keyframes pelu-sprite-x{to{background-position-x:133.333333%}}"
    "@keyframes pelu-sprite-y{to{background-position-y:133.333333%}}";

static const char SCRIPT[] =
    "let shown = 0;"
    "const show = (i) => {"
    "  const e = document.createElement('div');"
    "  e.className = 'sprite';"
    "  e.style.backgroundImage = `url(\"data:image/png;base64,${sheets[i][0]}\")`;"
    "  e.style.setProperty('--duration', `${sheets[i][1]}ms`);"
    "  e.style.setProperty('--quarter-duration', `${sheets[i][1] / 4}ms`);"
    "  document.querySelector('.stage').replaceChildren(e);"
    "};"
    "show(0);"
    "addEventListener('pointerdown', () => show(shown = (shown + 1) % sheets.length));";

int main(int argc, char **argv) {
  pelu_set_web_process_environment();
  gtk_init(&argc, &argv);
  int at_x = -1;
  int at_y = -1;
  if (argc > 2 && strcmp(argv[1], "--at") == 0 && sscanf(argv[2], "%d,%d", &at_x, &at_y) == 2) {
    argv[2] = argv[0];
    argc -= 2;
    argv += 2;
  }
  if (argc < 3 || argc % 2 == 0) {
    g_printerr("usage: %s [--at X,Y] SHEET CYCLE_MS [SHEET CYCLE_MS]...\n", argv[0]);
    return 2;
  }
  GString *html = g_string_new("<!doctype html><html><head><meta charset=utf-8><style>");
  g_string_append(html, STYLE);
  g_string_append(html, "</style></head><body><div class=stage></div><script>const sheets = [");
  for (int i = 1; i + 1 < argc; i += 2) {
    gchar *bytes;
    gsize length;
    GError *error = NULL;
    if (!g_file_get_contents(argv[i], &bytes, &length, &error)) {
      g_printerr("cannot read %s: %s\n", argv[i], error->message);
      return 1;
    }
    gchar *base64 = g_base64_encode((const guchar *)bytes, length);
    g_string_append_printf(html, "[\"%s\", %g],", base64, atof(argv[i + 1]));
    g_free(base64);
    g_free(bytes);
  }
  g_string_append(html, "];");
  g_string_append(html, SCRIPT);
  g_string_append(html, "</script></body></html>");

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GdkVisual *visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window));
  if (visual) gtk_widget_set_visual(window, visual);
  gtk_widget_set_app_paintable(window, TRUE);
  gtk_window_set_title(GTK_WINDOW(window), "Pelu Bench WebKit Anchor");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
  gtk_window_set_default_size(GTK_WINDOW(window), 224, 224);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  if (at_x >= 0)
    gtk_window_move(GTK_WINDOW(window), at_x, at_y);
  else
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);

  WebKitWebView *view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  const GdkRGBA clear = {0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
  pelu_set_web_view_settings(webkit_web_view_get_settings(view));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_html(view, html->str, NULL);
  g_string_free(html, TRUE);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
