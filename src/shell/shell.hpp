// The desktop window shell: one application, its configured windows with a web view each, the page's
// requests and the shell's operations. The backend is chosen by the build; this header names no toolkit.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/asset.hpp"
#include "shell/operations.hpp"
#include "shell/value.hpp"

namespace pelu::shell {

struct Identity {
  std::string identifier;  // reverse-domain; also names the per-user profile folder
  std::string product_name;
  std::string version;
};

struct WindowConfig {
  std::string label;
  std::string title;
  std::string page;  // an asset path, without the leading slash
  int width = 0;     // inner size, logical px
  int height = 0;
  bool centred = true;
  bool resizable = true;  // by the user; the page's own size changes always take effect
  bool decorated = true;  // undecorated windows have no shadow either
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool visible = true;
  bool focused = true;
};

struct Config {
  Identity identity;
  std::vector<WindowConfig> windows;
  std::span<const Asset> assets;
  Permissions permissions;  // what the pages of these windows may call
};

// A request's outcome: the reply value, or the failure text the page receives unchanged.
using Reply = std::expected<Value, std::string>;

// Handles a request that is no shell operation; nullopt declines it, which the page gets as unknown.
using Dispatcher = std::function<std::optional<Reply>(std::string_view command, const Value& args)>;

class App {
 public:
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  void register_file_dialog();
  void register_dispatcher(Dispatcher dispatcher);

  // Creates the windows and runs the event loop until the last of them has closed.
  std::expected<void, std::string> run(Config config);

  struct Backend;  // defined by the backend alone

 private:
  std::unique_ptr<Backend> backend_;
};

}  // namespace pelu::shell
