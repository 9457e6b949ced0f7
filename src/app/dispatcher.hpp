// The host's own commands: `load_pack_from_path` and `recovery_notice`; every other name is declined.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>

#include "app/recovery.hpp"
#include "shell/shell.hpp"

namespace pelu::app {

inline constexpr std::string_view LOAD_PACK_COMMAND = "load_pack_from_path";
inline constexpr std::string_view RECOVERY_NOTICE_COMMAND = "recovery_notice";

// The answer to one `load_pack_from_path`, the loader run to the end on the calling thread.
shell::Reply load_pack_reply(const shell::Value& args);

// Loads run on a thread of their own, one after another, so that the window stays responsive
// and the page gets their answers in the order it asked; the recovery notice is answered at once.
class HostCommands {
 public:
  HostCommands();
  // Waits for the load under way; loads still waiting go unanswered.
  ~HostCommands();
  HostCommands(const HostCommands&) = delete;
  HostCommands& operator=(const HostCommands&) = delete;

  bool dispatch(std::string_view command, const shell::Value& args, shell::Responder respond);
  Recovery& recovery() { return recovery_; }

 private:
  struct Load {
    shell::Value args;
    shell::Responder respond;
  };
  void run_loads();

  Recovery recovery_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Load> loads_;
  bool stopping_ = false;
  std::thread worker_;  // last: it starts once everything it uses exists
};

}  // namespace pelu::app
