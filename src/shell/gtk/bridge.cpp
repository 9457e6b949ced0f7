// The page's one channel: script messages with a reply, answered one at a time in arrival order.
#include <string>
#include <utility>

#include "shell/gtk/backend.hpp"

namespace pelu::shell::gtk {
namespace {

void release(PendingRequest& request) {
  if (request.reply) webkit_script_message_reply_unref(request.reply);
  if (request.context) g_object_unref(request.context);
  request.reply = nullptr;
  request.context = nullptr;
}

Reply host_command(App::Backend& backend, const PendingRequest& request) {
  std::optional<Reply> reply;
  if (backend.dispatcher) reply = backend.dispatcher(request.command, request.args);
  if (!reply) return std::unexpected(unknown_command_text(request.command));
  return std::move(*reply);
}

// Leaves the window busy when the answer comes later.
void handle(Window& window, PendingRequest request) {
  App::Backend& backend = *window.backend;
  switch (route_request(request.command, backend.config.permissions)) {
    case Route::refused:
      finish_request(window, request, std::unexpected(not_allowed_text(request.command)));
      return;
    case Route::host_command:
      finish_request(window, request, host_command(backend, request));
      return;
    case Route::operation:
      if (request.command != "dialog.open") {
        finish_request(window, request, window_operation(window, request.command, request.args));
      } else if (!backend.file_dialog) {
        finish_request(window, request, std::unexpected(unknown_command_text(request.command)));
      } else {
        window.busy = true;
        open_file_dialog(window, std::move(request));
      }
      return;
  }
}

void run_queue(Window& window) {
  while (!window.busy && !window.queue.empty()) {
    PendingRequest request = std::move(window.queue.front());
    window.queue.pop_front();
    handle(window, std::move(request));
  }
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto& window = *static_cast<Window*>(data);
  PendingRequest request;
  request.reply = webkit_script_message_reply_ref(reply);
  request.context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
  PageRequest read = read_request(message);
  if (read.refusal) {
    finish_request(window, request, std::unexpected(std::move(*read.refusal)));
    return TRUE;
  }
  request.command = std::move(read.command);
  request.args = std::move(read.args);
  window.queue.push_back(std::move(request));
  run_queue(window);
  return TRUE;
}

}  // namespace

PendingRequest::PendingRequest(PendingRequest&& other) noexcept
    : command(std::move(other.command)),
      args(std::move(other.args)),
      reply(std::exchange(other.reply, nullptr)),
      context(std::exchange(other.context, nullptr)) {}

PendingRequest& PendingRequest::operator=(PendingRequest&& other) noexcept {
  if (this == &other) return *this;
  release(*this);
  command = std::move(other.command);
  args = std::move(other.args);
  reply = std::exchange(other.reply, nullptr);
  context = std::exchange(other.context, nullptr);
  return *this;
}

// An unanswered request (its window closed first) is rejected by WebKit when its reply is dropped.
PendingRequest::~PendingRequest() { release(*this); }

void finish_request(Window&, PendingRequest& request, Reply reply) {
  if (reply) {
    JSCValue* value = to_js(request.context, std::move(*reply));
    webkit_script_message_reply_return_value(request.reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(request.reply, reply.error().c_str());
  }
  release(request);
}

void resume_requests(Window& window) {
  window.busy = false;
  run_queue(window);
}

void connect_bridge(Window& window, WebKitUserContentManager* manager) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "pelu", nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::pelu", G_CALLBACK(on_message), &window);
}

}  // namespace pelu::shell::gtk
