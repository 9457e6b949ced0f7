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
  if (jsc_value_is_object(message)) {
    JSCValue* command = jsc_value_object_get_property(message, "cmd");
    // Whole, NUL bytes included: a name is matched over all of its bytes.
    Value name = from_js(command);
    if (auto* text = std::get_if<std::string>(&name.data)) request.command = std::move(*text);
    g_object_unref(command);
    JSCValue* args = jsc_value_object_get_property(message, "args");
    request.args = from_js(args);
    g_object_unref(args);
  }
  if (!std::holds_alternative<Object>(request.args.data)) request.args = Object{};
  window.queue.push_back(std::move(request));
  run_queue(window);
  return TRUE;
}

// Runs before the page's own scripts in every frame the policy lets load, so every caller of
// postMessage gets objects in their order.
void restore_key_order(WebKitUserContentManager* manager) {
  const std::string source = std::string(R"js((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.pelu;
  if (!handler) return;
  const KEY = ")js") + KEY_ORDER_PROPERTY + R"js(";
  const rebuild = (value) => {
    if (Array.isArray(value)) return value.map(rebuild);
    if (value === null || typeof value !== "object" || !Array.isArray(value[KEY])) return value;
    const object = {};
    for (const key of value[KEY]) object[key] = rebuild(value[key]);
    return object;
  };
  // On the prototype: the handler's own wrapper object may be collected and made anew without it.
  const prototype = Object.getPrototypeOf(handler);
  const post = prototype.postMessage;
  Object.defineProperty(prototype, "postMessage", {
    value: function postMessage(message) { return post.call(this, message).then(rebuild); },
    writable: true,
    configurable: true,
  });
})();)js";
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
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
  restore_key_order(manager);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "pelu", nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::pelu", G_CALLBACK(on_message), &window);
}

}  // namespace pelu::shell::gtk
