#include "app/dispatcher.hpp"

#include "app/pack_value.hpp"
#include "pack/loader.hpp"
#include "shell/arguments.hpp"

namespace pelu::app {

shell::Reply load_pack_reply(const shell::Value& args) {
  auto path = shell::string_argument(args, LOAD_PACK_COMMAND, "path");
  if (!path) return std::unexpected(path.error());
  auto pack = pack::load_pack_from_path(*path);
  if (!pack) return std::unexpected(std::move(pack.error()));
  return pack_value(std::move(*pack));
}

shell::Reply open_pack_reply(const shell::Value& args, SheetStore& sheets) {
  auto path = shell::string_argument(args, OPEN_PACK_COMMAND, "path");
  if (!path) return std::unexpected(path.error());
  auto pack = pack::load_pack_from_path(*path, pack::SheetForm::png);
  if (!pack) return std::unexpected(std::move(pack.error()));
  sheets.publish(*pack);
  return pack_value(std::move(*pack));
}

HostCommands::HostCommands() : worker_([this] { run_loads(); }) {}

HostCommands::~HostCommands() {
  {
    const std::scoped_lock lock(mutex_);
    stopping_ = true;
    loads_.clear();
  }
  wake_.notify_all();
  worker_.join();
}

bool HostCommands::dispatch(std::string_view command, const shell::Value& args, shell::Responder respond) {
  if (command == RECOVERY_NOTICE_COMMAND) {
    auto notice = recovery_.notice();
    respond(notice ? shell::Value(std::move(*notice)) : shell::Value(nullptr));
    return true;
  }
  if (command != OPEN_PACK_COMMAND && command != LOAD_PACK_COMMAND) return false;
  // Also a load the loader will refuse waits its turn, so that its answer keeps its place.
  if (auto path = shell::string_argument(args, command, "path")) recovery_.pack_requested(*path);
  {
    const std::scoped_lock lock(mutex_);
    loads_.push_back({command == OPEN_PACK_COMMAND ? OPEN_PACK_COMMAND : LOAD_PACK_COMMAND, args, std::move(respond)});
  }
  wake_.notify_one();
  return true;
}

void HostCommands::run_loads() {
  for (;;) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return stopping_ || !loads_.empty(); });
    if (stopping_) return;
    Load load = std::move(loads_.front());
    loads_.pop_front();
    lock.unlock();
    shell::Reply reply =
        load.command == OPEN_PACK_COMMAND ? open_pack_reply(load.args, sheets_) : load_pack_reply(load.args);
    if (reply) {
      const auto* path = std::get_if<std::string>(&shell::member(load.args, "path")->data);
      const auto* name = std::get_if<std::string>(&shell::member(*reply, "display_name")->data);
      recovery_.pack_loaded(*path, *name);
    }
    load.respond(std::move(reply));
  }
}

}  // namespace pelu::app
