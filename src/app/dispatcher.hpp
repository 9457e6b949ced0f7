// The host's own commands, those of the bridge's table with permission "host command".
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "app/pack_maker.hpp"
#include "app/places.hpp"
#include "app/recovery.hpp"
#include "app/sheet_store.hpp"
#include "bridge/contract.hpp"
#include "shell/shell.hpp"

namespace pelu::app {

// The answer to one `load_pack_from_path`, the loader run to the end on the calling thread.
shell::Reply load_pack_reply(const shell::Value& args);

// The URLs of a pack's sheets as `pack.open` hands them out to `pet`'s page, those the pet most likely
// shows first.
using SheetsPublished = std::function<void(std::string_view pet, std::vector<std::string> sheets)>;

// The answer to one `pack.open` of `pet`'s page: the same record, its sheets put in `sheets` and named
// by their URLs, which `published` hears before the reply goes.
shell::Reply open_pack_reply(std::string_view pet, const shell::Value& args, SheetStore& sheets,
                             const SheetsPublished& published = {});

// The answer to one `pack.open`: the same record, its sheets put in `sheets` and named by their URLs,
// which `published` hears before the reply goes.
shell::Reply open_pack_reply(const shell::Value& args, SheetStore& sheets, const SheetsPublished& published = {});

// The answer to `app.capabilities`: the newer operations and events of the bridge's tables; without
// `sprite.*` where the page is to draw the character itself.
shell::Value capabilities(bool host_draws_sprite = true);

// The answer to `app.packs_folder`: the shipped characters' folder, links resolved, or null.
shell::Value packs_folder(const Places& places);

// The answer to `app.files_exist`: for each path, whether it names a regular file.
shell::Reply files_exist_reply(const shell::Value& args);

// Loads and makings run on a thread of their own, one after another, so that the window stays
// responsive and the page gets their answers in the order it asked; the other commands are answered
// at once.
class HostCommands {
 public:
  explicit HostCommands(Places places = {}, std::chrono::milliseconds maker_limit = MAKER_TIME_LIMIT,
                        SheetsPublished published = {}, bool host_draws_sprite = true);
  // Waits for the load under way; loads still waiting go unanswered.
  ~HostCommands();
  HostCommands(const HostCommands&) = delete;
  HostCommands& operator=(const HostCommands&) = delete;

  void dispatch(std::string_view pet, bridge::HostCommand command, const shell::Value& args, shell::Responder respond);
  Recovery& recovery() { return recovery_; }
  SheetStore& sheets() { return sheets_; }

 private:
  struct Load {
    std::string pet;
    bridge::HostCommand command;
    shell::Value args;
    shell::Responder respond;
    std::optional<std::uint64_t> page;  // for Recovery, when the path is a string
  };
  void run_loads();

  const Places places_;
  const std::chrono::milliseconds maker_limit_;
  Recovery recovery_;
  SheetStore sheets_;
  SheetsPublished published_;
  bool host_draws_sprite_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Load> loads_;
  bool stopping_ = false;
  std::thread worker_;  // last: it starts once everything it uses exists
};

}  // namespace pelu::app
