// The open-file dialog: one file, the page's title and filters; answered when the user has chosen.
#include <memory>
#include <string>

#include "shell/arguments.hpp"
#include "shell/gtk/backend.hpp"

namespace pelu::shell::gtk {
namespace {

constexpr std::string_view COMMAND = "dialog.open";
constexpr std::string_view FILTERS_EXPECTED = "含 name 與 extensions 的篩選清單";

struct OpenDialog {
  Window* window;
  PendingRequest request;
};

std::expected<GtkFileFilter*, std::string> file_filter(const Value& filter) {
  auto name = string_argument(filter, COMMAND, "name");
  const Value* extensions = member(filter, "extensions");
  const auto* list = extensions ? std::get_if<Array>(&extensions->data) : nullptr;
  if (!name || !list) return std::unexpected(invalid_argument_text(COMMAND, "filters", FILTERS_EXPECTED));
  GtkFileFilter* result = gtk_file_filter_new();
  gtk_file_filter_set_name(result, std::string(*name).c_str());
  for (const Value& extension : *list)
    if (const auto* text = std::get_if<std::string>(&extension.data))
      gtk_file_filter_add_pattern(result, ("*." + *text).c_str());
  return result;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<OpenDialog> open(static_cast<OpenDialog*>(data));
  Reply reply = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (path)
      reply = std::string(path);
    else
      reply = std::unexpected(std::string("所選的檔案沒有本機路徑"));
    g_free(path);
  }
  g_object_unref(dialog);
  finish_request(*open->window, open->request, std::move(reply));
  resume_requests(*open->window);
}

}  // namespace

void open_file_dialog(Window& window, PendingRequest request) {
  auto title = string_argument(request.args, COMMAND, "title");
  const Value* filters = member(request.args, "filters");
  const auto* list = filters ? std::get_if<Array>(&filters->data) : nullptr;
  auto fail = [&](std::string text) {
    finish_request(window, request, std::unexpected(std::move(text)));
    resume_requests(window);
  };
  if (!title) return fail(title.error());
  if (!list) return fail(invalid_argument_text(COMMAND, "filters", FILTERS_EXPECTED));

  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(std::string(*title).c_str(), window.window,
                                                             GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  for (const Value& filter : *list) {
    auto made = file_filter(filter);
    if (!made) {
      g_object_unref(dialog);
      return fail(made.error());
    }
    gtk_file_chooser_add_filter(chooser, *made);
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* open = new OpenDialog{&window, std::move(request)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), open);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace pelu::shell::gtk
