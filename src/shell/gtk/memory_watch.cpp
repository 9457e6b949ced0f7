// The pages' web process past its memory limit, which grows with the pets it serves, is ended from here. WebKit's own
// check of the same limit runs on the web process's main thread, which a page busy decoding (an animated sheet of
// thousands of frames) never lets it reach; this one runs in the host.
#include "shell/gtk/backend.hpp"
#include "shell/process_memory.hpp"

namespace pelu::shell::gtk {
namespace {

// A page taking in a pack can grow by a GiB a second: at the idle pet's pace it passed its limit by
// 60 to 280 MiB before a check saw it, at the faster one by some 10 (bench/app/memory-limit.mjs).
constexpr guint CHECK_MS = 250;
constexpr guint BUSY_CHECK_MS = 20;

// The name the kernel gives WebKit's web process, cut to 15 bytes.
constexpr std::string_view WEB_PROCESS_NAME = "WebKitWebProces";

// The web processes are looked for among this process's children only while none is known, so the
// idle pet reads one small file four times a second; fifty times while the page takes in a pack.
gboolean check(gpointer data) {
  auto& backend = *static_cast<App::Backend*>(data);
  const std::uint64_t limit = std::uint64_t{backend.config.page_memory.limit_mib(live_pets(backend).size())} << 20;
  std::vector<int>& known = backend.web_processes;
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool gone = known.empty();
    for (int pid : known) {
      const auto used = anonymous_memory(pid);
      if (!used) {
        gone = true;
      } else if (*used > limit) {
        // One web process serves every pet's page; ending it through each view tells each why.
        for (const auto& window : backend.windows) {
          if (!window->view || window->removed || window->ending_for_memory) continue;
          window->ending_for_memory = true;
          webkit_web_view_terminate_web_process(window->view);
        }
      }
    }
    if (!gone) break;
    known = child_processes(WEB_PROCESS_NAME);
  }
  const guint interval = backend.page_busy && backend.page_busy() ? BUSY_CHECK_MS : CHECK_MS;
  if (interval == backend.memory_watch_interval) return G_SOURCE_CONTINUE;
  backend.memory_watch_interval = interval;
  backend.memory_watch = g_timeout_add(interval, check, &backend);
  return G_SOURCE_REMOVE;
}

}  // namespace

void watch_page_memory(App::Backend& backend) {
  if (backend.config.page_memory.base_mib == 0) return;
  backend.memory_watch_interval = CHECK_MS;
  backend.memory_watch = g_timeout_add(CHECK_MS, check, &backend);
}

}  // namespace pelu::shell::gtk
