// Files dropped on the window. The window, not its web view, is the drop target, for text/uri-list
// alone, so WebKit never sees a drop and nothing dropped is opened or navigated to. A drop of local
// files goes to the page's "file_dropped" subscribers as its first file's path; any other drop fails.
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "shell/gtk/backend.hpp"

namespace pelu::shell::gtk {
namespace {

std::array<GtkTargetEntry, 1> URI_LIST = {{{const_cast<gchar*>("text/uri-list"), 0, 0}}};

// A file of this machine, by a path the page can hold as text.
std::optional<std::string> local_path(const char* uri) {
  gchar* host = nullptr;
  gchar* path = g_filename_from_uri(uri, &host, nullptr);
  std::optional<std::string> local;
  if (path && (!host || std::string_view(host) == "localhost") && g_utf8_validate(path, -1, nullptr)) local = path;
  g_free(host);
  g_free(path);
  return local;
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  const auto& window = *static_cast<Window*>(data);
  const GdkAtom target = gtk_drag_dest_find_target(widget, context, nullptr);
  if (target == GDK_NONE || !subscribed(window, bridge::Event::file_dropped))
    gtk_drag_finish(context, FALSE, FALSE, time);
  else
    gtk_drag_get_data(widget, context, target, time);
  return TRUE;
}

void on_drag_data_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint,
                           guint time, gpointer data) {
  auto& window = *static_cast<Window*>(data);
  std::optional<std::string> path;
  gchar** uris = gtk_selection_data_get_uris(selection);
  for (gchar** uri = uris; uri && *uri && !path; ++uri) path = local_path(*uri);
  g_strfreev(uris);
  const bool taken = path && subscribed(window, bridge::Event::file_dropped);
  gtk_drag_finish(context, taken, FALSE, time);
  if (taken) emit(window, bridge::Event::file_dropped, "path:" + nlohmann::json(*path).dump());
}

}  // namespace

void accept_file_drops(Window& window) {
  GtkWidget* widget = GTK_WIDGET(window.window);
  // Copy alone: after a move the file manager would delete what it dropped.
  gtk_drag_dest_set(widget, GTK_DEST_DEFAULT_MOTION, URI_LIST.data(), URI_LIST.size(), GDK_ACTION_COPY);
  window.connections.emplace_back(widget, "drag-drop", G_CALLBACK(on_drag_drop), &window);
  window.connections.emplace_back(widget, "drag-data-received", G_CALLBACK(on_drag_data_received), &window);
}

}  // namespace pelu::shell::gtk
