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

void on_saved(GObject* store, GAsyncResult* result, gpointer data) {
  auto* compilation = static_cast<FilterCompilation*>(data);
  GError* error = nullptr;
  WebKitUserContentFilter* filter =
      webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
  if (App::Backend* backend = compilation->backend) {
    backend->filter_compilation = nullptr;
    // The page's own policy still holds without the filter, so a profile that cannot take it (a full
    // disk, say) costs the second line of defence, not the start.
    if (error) g_printerr("Pelu Pet Player: 無法建立內容過濾器：%s\n", error->message);
    backend->content_filter = filter;
    backend->filter_settled = true;
    for (const auto& window : backend->windows) {
      if (!window->view) continue;
      if (filter)
        webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(window->view), filter);
      load_page(*window);
    }
  } else if (filter) {
    webkit_user_content_filter_unref(filter);
  }
  if (error) g_error_free(error);
  g_object_unref(store);
  delete compilation;
}

}  // namespace

// WebKit compiles the rules into a file of the profile's cache. The pages wait for it, without a
// loop of their own: one running here would answer a WebDriver client before its browser exists.
void compile_content_filter(App::Backend& backend, const std::string& cache_directory) {
  char* path = g_build_filename(cache_directory.c_str(), "content-filters", nullptr);
  WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(path);
  g_free(path);
  backend.filter_compilation = new FilterCompilation{&backend};
  GBytes* rules = g_bytes_new_static(RULES.data(), RULES.size());
  webkit_user_content_filter_store_save(store, FILTER_ID, rules, nullptr, on_saved, backend.filter_compilation);
  g_bytes_unref(rules);
}

}  // namespace pelu::shell::gtk
