// The desktop window shell: one application, its pets' windows with a web view each, the pages'
// requests and the shell's operations. The backend is chosen by the build; this header names no toolkit.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/contract.hpp"
#include "shell/asset.hpp"
#include "shell/operations.hpp"
#include "shell/responder.hpp"
#include "shell/value.hpp"

namespace pelu::shell {

struct Identity {
  std::string identifier;  // reverse-domain; also names the per-user profile folder
  std::string product_name;
  std::string version;
};

struct WindowConfig {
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

// What the pages' web process may hold resident of its own (heaps, images, scripts; not the files it
// maps) before the shell ends it: `base_mib` and `per_pet_mib` for each pet it serves.
struct PageMemory {
  unsigned base_mib = 0;  // 0: no limit
  unsigned per_pet_mib = 0;
  unsigned limit_mib(std::size_t pets) const {
    return base_mib == 0 ? 0 : base_mib + per_pet_mib * static_cast<unsigned>(pets);
  }
};

// `pet` is the window every pet has; the shell gives each its label ("pet", "pet-2", …) and keeps
// which pets there are, and where, in the profile.
struct Config {
  Identity identity;
  WindowConfig pet;
  std::span<const Asset> assets;
  PageMemory page_memory;
};

// A file the host makes at run time for its pages to fetch from their own origin (a pack's sheets): the
// bytes, shared so that a response holds them without a copy, and what the response declares them as.
struct Resource {
  std::shared_ptr<const std::string> bytes;
  std::string media_type;
};

// The resource a request path names, or nullopt, which fails the request. Runs on the main thread.
using ResourceProvider = std::function<std::optional<Resource>(std::string_view path)>;

// Answers the host's own commands (those of the bridge's table with permission "host command") of the
// pet labelled `pet` through `respond`, at once or later.
using Dispatcher =
    std::function<void(std::string_view pet, bridge::HostCommand command, const Value& args, Responder respond)>;

// A page whose web process ended without the page being done with it (killed, crashed, or ended by the
// shell for its memory): why, and how long after the page began to load.
struct PageEnd {
  bool out_of_memory = false;  // ended for passing PageMemory's limit
  std::chrono::milliseconds run_time{};
};

// Whether to load the pages again; false ends the program. Asked once for each end of the web process
// the pages share.
using PageEndHandler = std::function<bool(const PageEnd& end)>;

// Whether the page is taking in something large now (a pack arriving, its sheets being decoded). Asked
// on the main thread.
using PageBusy = std::function<bool()>;
// A pet the user removed: what the host kept for it can go.
using PetRemovedHandler = std::function<void(std::string_view pet)>;

class App {
 public:
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  void register_file_dialog();
  void register_dispatcher(Dispatcher dispatcher);
  // Without one, a page whose web process ends is not loaded again.
  void register_page_end_handler(PageEndHandler handler);
  // While it gives true, the page's memory is checked more often: a page decoding can take hundreds of
  // MiB between two ordinary checks.
  void register_page_busy(PageBusy busy);
  void register_pet_removed_handler(PetRemovedHandler handler);
  // Requests whose path starts with `path_prefix` go to `provider` instead of the page files.
  void register_resources(std::string path_prefix, ResourceProvider provider);
  // Images among the resources (their URLs) that the page of pet `pet` is likely to have drawn, the
  // likeliest first, prepared ahead in this order as far as the memory kept for them goes; those named
  // before for that pet are let go. Safe from any thread.
  void prepare_images(std::string_view pet, std::vector<std::string> urls);

  // Creates the pets' windows and runs the event loop until the program ends.
  std::expected<void, std::string> run(Config config);

  struct Backend;  // defined by the backend alone

 private:
  std::unique_ptr<Backend> backend_;
};

}  // namespace pelu::shell
