// The host's own refusal of every load from elsewhere, beside the page's Content-Security-Policy:
// a WebKit content filter that blocks every URL but those of the private origin and the data and
// blob URLs the page makes itself, before any request is made.
#include <string>

#include "shell/gtk/backend.hpp"

namespace pelu::shell::gtk {
namespace {

constexpr const char* FILTER_ID = "own-origin-only";
// Rules apply in order; the later ones lift the first for their URLs.
constexpr std::string_view RULES = R"json([
  {"trigger": {"url-filter": ".*"}, "action": {"type": "block"}},
  {"trigger": {"url-filter": "^pelu://app/"}, "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^data:"}, "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^blob:"}, "action": {"type": "ignore-previous-rules"}}
])json";

struct Compiling {
  GMainLoop* loop;
  WebKitUserContentFilter* filter = nullptr;
  std::string error;
};

void on_saved(GObject* store, GAsyncResult* result, gpointer data) {
  auto& compiling = *static_cast<Compiling*>(data);
  GError* error = nullptr;
  compiling.filter =
      webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
  if (error) {
    compiling.error = error->message;
    g_error_free(error);
  }
  g_main_loop_quit(compiling.loop);
}

}  // namespace

// WebKit compiles the rules into a file of the profile's cache; the page may not load before they
// are in place, so this waits for them.
std::expected<WebKitUserContentFilter*, std::string> compile_content_filter(const std::string& cache_directory) {
  char* path = g_build_filename(cache_directory.c_str(), "content-filters", nullptr);
  WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(path);
  g_free(path);
  Compiling compiling{g_main_loop_new(nullptr, FALSE), nullptr, {}};
  GBytes* rules = g_bytes_new_static(RULES.data(), RULES.size());
  webkit_user_content_filter_store_save(store, FILTER_ID, rules, nullptr, on_saved, &compiling);
  g_main_loop_run(compiling.loop);
  g_bytes_unref(rules);
  g_main_loop_unref(compiling.loop);
  g_object_unref(store);
  if (!compiling.filter) return std::unexpected(std::move(compiling.error));
  return compiling.filter;
}

}  // namespace pelu::shell::gtk
