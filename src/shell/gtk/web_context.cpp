// The web context: a persistent per-user profile and the private origin pelu://app/ serving the page files.
#include <memory>
#include <string>
#include <string_view>

#include "shell/gtk/backend.hpp"
#include "shell/gtk/web_view_setup.h"
#include "shell/pets.hpp"
#include "shell/profile.hpp"
#include "shell/stored_storage.hpp"

namespace pelu::shell::gtk {
namespace {

// Where this WebKit keeps the local storage of pelu://app (origin scheme_host_port) in the data folder.
constexpr const char* LOCAL_STORAGE_FILE = "localstorage/pelu_app_0.localstorage";

void fail_request(WebKitURISchemeRequest* request, const std::string& text) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Answers with `size` bytes at `data`, which `release(owner)` frees once WebKit is done with them.
void respond(WebKitURISchemeRequest* request, const char* data, std::size_t size, std::string_view media_type,
             GDestroyNotify release, gpointer owner) {
  GBytes* body = g_bytes_new_with_free_func(data, size, release, owner);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_content_type(response, std::string(media_type).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(CONTENT_SECURITY_POLICY).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers over
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

// Serves the asset table of its own host and the host's resources; the scheme carries no commands.
void serve(WebKitURISchemeRequest* request, gpointer data) {
  const App::Backend& backend = *static_cast<const App::Backend*>(data);
  const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri.starts_with(ORIGIN)) return fail_request(request, "只提供 pelu://app/ 的頁面檔案");
  const std::string_view path = webkit_uri_scheme_request_get_path(request);

  if (backend.resources && path.starts_with(backend.resource_prefix)) {
    auto resource = backend.resources(path);
    if (!resource || !resource->bytes) return fail_request(request, "檔案不存在");
    // The response holds a share of the bytes, not a copy of them.
    auto* owner = new std::shared_ptr<const std::string>(std::move(resource->bytes));
    return respond(
        request, (*owner)->data(), (*owner)->size(), resource->media_type,
        [](gpointer share) { delete static_cast<std::shared_ptr<const std::string>*>(share); }, owner);
  }

  const Asset* asset = find_asset(backend.config.assets, path);
  if (!asset) return fail_request(request, "頁面檔案不存在");
  auto bytes = decompress_asset(*asset);
  if (!bytes) return fail_request(request, bytes.error());
  auto* owned = new std::string(std::move(*bytes));
  respond(
      request, owned->data(), owned->size(), asset->media_type,
      [](gpointer text) { delete static_cast<std::string*>(text); }, owned);
}

}  // namespace

std::expected<WebKitWebContext*, std::string> create_web_context(App::Backend& backend) {
  pelu_set_web_process_environment();
  // The same folder on every run, so the page finds its local storage again; what WebKit can make
  // again goes where the desktop keeps caches.
  const std::string& identifier = backend.config.identity.identifier;
  char* data = g_build_filename(profile_folder(identifier).c_str(), "data", nullptr);
  char* cache = g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr);
  char* storage = g_build_filename(data, LOCAL_STORAGE_FILE, nullptr);
  backend.profile_usable = storage_usable(storage);
  WebKitWebsiteDataManager* profile = nullptr;
  if (backend.profile_usable) {
    profile = webkit_website_data_manager_new("base-data-directory", data, "base-cache-directory", cache, nullptr);
  } else {
    // WebKit deletes a database it cannot open for writing, so it is not given the profile at all: the
    // page runs on storage in memory, holding what the database held, and finds it all again once the
    // profile can be written.
    profile = webkit_website_data_manager_new_ephemeral();
    const std::string seed = storage_seed_script(read_stored_storage(storage));
    const char* const origin_only[] = {"pelu://app/*", nullptr};
    backend.storage_seed = webkit_user_script_new(seed.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, origin_only, nullptr);
  }
  g_free(storage);
  compile_content_filter(backend, cache);
  g_free(cache);
  g_free(data);
  WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
  const PageMemory& limits = backend.config.page_memory;
  if (const unsigned limit = limits.limit_mib(1)) {
    // WebKit releases caches from fractions of one pet's limit on, as it always did; the settings are
    // fixed for the context's life, so its own end of the process waits for the most pets there can be,
    // and the memory watch ends it at the limit for those there are.
    webkit_memory_pressure_settings_set_memory_limit(memory, limit);
    webkit_memory_pressure_settings_set_kill_threshold(memory, static_cast<double>(limits.limit_mib(MAX_PETS)) / limit);
  }
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", profile,
                                                  "memory-pressure-settings", memory, nullptr));
  webkit_memory_pressure_settings_free(memory);
  g_object_unref(profile);
  if (!context) return std::unexpected(std::string("無法建立網頁內容環境"));

  // The backend owns the context, so it outlives the handler.
  webkit_web_context_register_uri_scheme(context, "pelu", serve, &backend, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "pelu");
  return context;
}

}  // namespace pelu::shell::gtk
