// The page's one channel: script messages with a reply. Every request is answered through a
// Responder: operations that can answer at once do so in arrival order, the others when they are done.
#include <algorithm>
#include <functional>
#include <thread>
#include <utility>
#include <variant>

#include "shell/gtk/backend.hpp"

namespace pelu::shell::gtk {
namespace {

// Set by connect_bridge. Until then it holds the id of no thread, so on_main_thread answers false
// everywhere.
std::thread::id main_thread;

bool on_main_thread() { return std::this_thread::get_id() == main_thread; }

// The page's end of one request: WebKit's reply handle and the JavaScript context to build the value
// in. Both belong to the main thread, so an answer from another thread is carried there first.
class ScriptReply final : public Responder::Target, public std::enable_shared_from_this<ScriptReply> {
 public:
  // Takes its own reference to both, because an answer may come long after the signal handler that
  // lent them has returned.
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

  // Dropped unanswered, the reply rejects the page's call.
  ~ScriptReply() override {
    // Captures the two pointers and not `this`: posted work runs after this object is gone.
    auto release = [reply = reply_, context = context_] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    };
    if (on_main_thread())
      release();
    else
      post_to_main(release);
  }

  // From another thread, the posted work holds a shared reference, so the reply handle lives until
  // the main thread answers. This needs the object to be owned by a shared_ptr, as on_message
  // makes it.
  void deliver(Reply reply) override {
    if (on_main_thread()) return finish(std::move(reply));
    post_to_main([self = shared_from_this(), reply = std::move(reply)]() mutable { self->finish(std::move(reply)); });
  }

 private:
  // Main thread only. A value goes back as a JavaScript value, an error as the message the page's
  // call is rejected with.
  void finish(Reply reply) {
    if (reply) {
      JSCValue* value = to_js(context_, std::move(*reply));
      webkit_script_message_reply_return_value(reply_, value);
      g_object_unref(value);
    } else {
      webkit_script_message_reply_return_error_message(reply_, reply.error().c_str());
    }
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

template <typename... Cases>
struct Overloaded : Cases... {
  using Cases::operator()...;
};

// route_request sorts the command into one of four cases, and each either answers here or passes
// `respond` on. A host command without a registered dispatcher gets the same answer as an unknown
// one.
void handle(Window& window, PageRequest request, const Responder& respond) {
  App::Backend& backend = *window.backend;
  std::visit(Overloaded{
                 [&](UnknownCommand) { respond(std::unexpected(unknown_command_text(request.command))); },
                 [&](RefusedOperation) { respond(std::unexpected(not_allowed_text(request.command))); },
                 [&](bridge::HostCommand command) {
                   if (backend.dispatcher)
                     backend.dispatcher(window.label, command, request.args, respond);
                   else
                     respond(std::unexpected(unknown_command_text(request.command)));
                 },
                 [&](bridge::ShellOperation operation) { window_operation(window, operation, request.args, respond); },
             },
             route_request(request.command));
}

// A request that read_request refuses is answered with its reason and never routed. TRUE tells
// WebKit that the reply is taken care of, even when the answer comes later.
gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto& window = *static_cast<Window*>(data);
  const Responder respond(std::make_shared<ScriptReply>(reply, jsc_value_get_context(message)));
  PageRequest request = read_request(message);
  if (request.refusal)
    respond(std::unexpected(std::move(*request.refusal)));
  else
    handle(window, std::move(request), respond);
  return TRUE;
}

}  // namespace

// Builds one script for all calls. With subscriptions 1 and 3 to "monitors_changed" and no
// payload, the page gets two calls, with {id:1} and then {id:3}. The payload is pasted in as it
// stands, so it must already be valid JavaScript.
void emit(Window& window, bridge::Event event, std::string_view payload) {
  if (!window.view) return;
  const std::string call = std::string("window.__peluShellEvent(\"").append(bridge::name_of(event)).append("\",{");
  std::string script;
  if (std::ranges::find(bridge::LISTENED_EVENTS, event) == bridge::LISTENED_EVENTS.end()) {
    script.append(call).append(payload).append("});");
  } else {
    for (const auto& [id, subscribed] : window.subscriptions) {
      if (subscribed != event) continue;
      script.append(call).append("id:").append(std::to_string(id));
      if (!payload.empty()) script.append(",").append(payload);
      script.append("});");
    }
  }
  // Empty when a listened event has no subscriber: the page is then not disturbed.
  if (!script.empty())
    webkit_web_view_evaluate_javascript(window.view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

bool subscribed(const Window& window, bridge::Event event) {
  return std::ranges::any_of(window.subscriptions, [&](const auto& entry) { return entry.second == event; });
}

// May be called from any thread. The work moves to the heap, and the destroy callback frees it
// once the source is gone, whether or not it ran. The default priority puts it ahead of ordinary
// idle work.
void post_to_main(std::move_only_function<void()> work) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::move_only_function<void()>*>(data))();
        // Runs once: removing the source also triggers the deletion below.
        return G_SOURCE_REMOVE;
      },
      new std::move_only_function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::move_only_function<void()>*>(data); });
}

// Must run on the main thread, whose id it records for the replies. The handler keeps the window's
// address, so the window must not move while connected; its own connection list ends the handler
// with it.
void connect_bridge(Window& window, WebKitUserContentManager* manager) {
  main_thread = std::this_thread::get_id();
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "pelu", nullptr);
  window.connections.emplace_back(manager, "script-message-with-reply-received::pelu", G_CALLBACK(on_message), &window);
}

}  // namespace pelu::shell::gtk
