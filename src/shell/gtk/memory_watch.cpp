// The pages' web process past its memory limit is ended from here. WebKit's own check of the same
// limit runs on the web process's main thread, which a page busy decoding (an animated sheet of
// thousands of frames) never lets it reach; this one runs in the host.
#include "shell/gtk/backend.hpp"
#include "shell/process_memory.hpp"

namespace pelu::shell::gtk {
namespace {

constexpr guint CHECK_INTERVAL_MS = 250;
// The name the kernel gives WebKit's web process, cut to 15 bytes.
constexpr std::string_view WEB_PROCESS_NAME = "WebKitWebProces";

// The web processes are looked for among this process's children only while none is known, so the
// idle pet reads one small file four times a second.
gboolean check(gpointer data) {
  auto& backend = *static_cast<App::Backend*>(data);
  const std::uint64_t limit = std::uint64_t{backend.config.page_memory.limit_mib} << 20;
  std::vector<int>& known = backend.web_processes;
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool gone = known.empty();
    for (int pid : known) {
      const auto used = anonymous_memory(pid);
      if (!used) {
        gone = true;
      } else if (*used > limit) {
        // One web process serves the pages here; each page's view ends its own.
        for (const auto& window : backend.windows) {
          if (!window->view || window->ending_for_memory) continue;
          window->ending_for_memory = true;
          webkit_web_view_terminate_web_process(window->view);
        }
      }
    }
    if (!gone) break;
    known = child_processes(WEB_PROCESS_NAME);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

void watch_page_memory(App::Backend& backend) {
  if (backend.config.page_memory.limit_mib > 0)
    backend.memory_watch = g_timeout_add(CHECK_INTERVAL_MS, check, &backend);
}

}  // namespace pelu::shell::gtk
