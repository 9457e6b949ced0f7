// One program per desktop. A later start hands itself to the first over the session bus (GApplication
// uniqueness) and ends; the first shows and recalls its pets. Where no bus joins the two (there is
// none, or each runs on another session's), the profile's lock keeps a second program off the store.
#include <filesystem>
#include <string>

#include "shell/file_lock.hpp"
#include "shell/gtk/backend.hpp"
#include "shell/profile.hpp"

namespace pelu::shell::gtk {
namespace {

constexpr const char* LOCK_FILE = "instance.lock";

void on_activate(GApplication*, gpointer data) { present_pets(*static_cast<App::Backend*>(data)); }

}  // namespace

std::expected<Start, std::string> claim_desktop(App::Backend& backend) {
  const Identity& identity = backend.config.identity;
  backend.application = g_application_new(identity.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  // Without a session bus GLib registers a plain application that nothing else can reach; one that
  // fails to register runs on the same way, and the lock alone decides.
  GError* error = nullptr;
  if (!g_application_register(backend.application, nullptr, &error)) {
    g_error_free(error);
  } else if (g_application_get_is_remote(backend.application)) {
    g_application_activate(backend.application);
    // The call expects no answer; it has to leave before this process does.
    if (GDBusConnection* bus = g_application_get_dbus_connection(backend.application))
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    return Start::handed_over;
  }
  backend.connections.emplace_back(backend.application, "activate", G_CALLBACK(on_activate), &backend);

  const std::filesystem::path folder = profile_folder(identity.identifier);
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  auto lock = lock_file(folder / LOCK_FILE);
  if (lock) {
    backend.profile_lock.emplace(std::move(*lock));
  } else if (lock.error() == LockRefusal::held_elsewhere) {
    return std::unexpected("已有另一個 " + identity.product_name + " 在使用設定資料夾 " + folder.string() +
                           "，這次啟動無法通知它");
  }
  // A profile that cannot hold the lock cannot keep settings either (the page is told so); the pet
  // still starts.
  return Start::first;
}

}  // namespace pelu::shell::gtk
