#include "app/child_process.hpp"

#include <gio/gio.h>

namespace pelu::app {
namespace {

struct Run {
  GSubprocess* child = nullptr;
  bool done = false;
  bool timed_out = false;
  GBytes* output = nullptr;
};

void on_communicated(GObject* child, GAsyncResult* result, gpointer data) {
  auto& run = *static_cast<Run*>(data);
  // A failure here leaves the output empty; the status still says how the child ended.
  g_subprocess_communicate_finish(G_SUBPROCESS(child), result, &run.output, nullptr, nullptr);
  run.done = true;
}

gboolean on_limit(gpointer data) {
  auto& run = *static_cast<Run*>(data);
  run.timed_out = true;
  // Its pipe closes with it, which ends the communication.
  g_subprocess_force_exit(run.child);
  return G_SOURCE_REMOVE;
}

}  // namespace

std::expected<ChildEnd, std::string> run_child(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  std::vector<const char*> args;
  for (const std::string& arg : argv) args.push_back(arg.c_str());
  args.push_back(nullptr);
  GError* error = nullptr;
  // GLib closes every other descriptor in the child; its standard input is /dev/null.
  constexpr auto FLAGS =
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_MERGE);
  GSubprocess* child = g_subprocess_newv(args.data(), FLAGS, &error);
  if (!child) {
    std::string text = error->message;
    g_error_free(error);
    return std::unexpected(text);
  }
  // A context of this thread's own: the caller's thread runs no main loop, and the GTK one is not ours.
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  Run run{.child = child};
  g_subprocess_communicate_async(child, nullptr, nullptr, on_communicated, &run);
  GSource* timer = g_timeout_source_new(static_cast<guint>(limit.count()));
  g_source_set_callback(timer, on_limit, &run, nullptr);
  g_source_attach(timer, context);
  while (!run.done) g_main_context_iteration(context, TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
  g_subprocess_wait(child, nullptr, nullptr);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);

  ChildEnd end;
  if (run.output) {
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(run.output, &size));
    end.output.assign(bytes ? bytes : "", size);
    g_bytes_unref(run.output);
  }
  end.timed_out = run.timed_out;
  end.exited = g_subprocess_get_if_exited(child);
  end.status = end.exited ? g_subprocess_get_exit_status(child) : g_subprocess_get_term_sig(child);
  g_object_unref(child);
  return end;
}

}  // namespace pelu::app
