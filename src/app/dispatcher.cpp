/*
 * Answers the host commands a page sends. Quick ones are answered inside dispatch, on the caller's
 * thread; loads and makings go into a queue that a single worker thread empties in order. The
 * mutex guards the queue and the stop flag, and the condition variable wakes the worker. Recovery
 * hears of a requested pack before it is queued and of the outcome before the page gets its reply.
 */
#include "app/dispatcher.hpp"

#include <span>
#include <system_error>

#include "app/pack_value.hpp"
#include "pack/loader.hpp"
#include "pack/still_png.hpp"
#include "shell/arguments.hpp"

namespace pelu::app {

namespace {

// Without sprites, names beginning with "sprite." are left out and the others keep their order.
shell::Value names(std::span<const std::string_view> list, bool with_sprite) {
  shell::Array values;
  for (std::string_view name : list)
    if (with_sprite || !name.starts_with("sprite.")) values.emplace_back(std::string(name));
  return values;
}

}  // namespace

// Both failures, a bad path argument and a pack the loader refuses, come back as the error text of
// the reply.
shell::Reply load_pack_reply(const shell::Value& args) {
  auto path = shell::string_argument(args, bridge::name_of(bridge::HostCommand::load_pack_from_path), "path");
  if (!path) return std::unexpected(path.error());
  auto pack = pack::load_pack_from_path(*path);
  if (!pack) return std::unexpected(std::move(pack.error()));
  return pack_value(std::move(*pack));
}

shell::Reply open_pack_reply(std::string_view pet, const shell::Value& args, SheetStore& sheets,
                             const SheetsPublished& published) {
  auto path = shell::string_argument(args, bridge::name_of(bridge::HostCommand::pack_open), "path");
  if (!path) return std::unexpected(path.error());
  auto pack = pack::load_pack_from_path(*path, pack::SheetForm::png);
  if (!pack) return std::unexpected(std::move(pack.error()));
  // The loader reads a sheet's header alone; a sheet the page cannot show would import as an empty
  // stage, so it fails the open before anything is published.
  if (auto fault = pack::undisplayable_sheet_message(*pack)) return std::unexpected(std::move(*fault));
  // Publishing comes before pack_value, which takes the pack over, and the listener is told before
  // the reply is returned.
  auto likely = sheets.publish(pet, *pack);
  if (published) published(pet, std::move(likely));
  return pack_value(std::move(*pack));
}

shell::Value capabilities(bool host_draws_sprite) {
  return shell::Object{{"operations", names(bridge::NEWER_OPERATIONS, host_draws_sprite)},
                       {"events", names(bridge::NEWER_EVENTS, true)}};
}

// Resolving the links fails when the folder does not exist, so a missing folder and a path that is
// no folder both give null.
shell::Value packs_folder(const Places& places) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::canonical(places.shipped_packs, error);
  if (error || !std::filesystem::is_directory(folder, error)) return nullptr;
  return folder.string();
}

// Answers stand in the order of the paths. More than 16 paths, or a single element that is no
// string, refuses the whole request; an empty list gives an empty answer.
shell::Reply files_exist_reply(const shell::Value& args) {
  constexpr std::size_t PATHS_MAX = 16;
  const shell::Value* paths = shell::member(args, "paths");
  const auto* list = paths ? std::get_if<shell::Array>(&paths->data) : nullptr;
  const auto invalid = [] {
    return std::unexpected(shell::invalid_argument_text(bridge::name_of(bridge::HostCommand::app_files_exist), "paths",
                                                        "至多 16 個字串的清單"));
  };
  if (!list || list->size() > PATHS_MAX) return invalid();
  shell::Array answers;
  for (const shell::Value& path : *list) {
    const auto* text = std::get_if<std::string>(&path.data);
    if (!text) return invalid();
    std::error_code error;
    // With the error argument a path that cannot be examined counts as false instead of throwing.
    answers.emplace_back(std::filesystem::is_regular_file(*text, error));
  }
  return answers;
}

HostCommands::HostCommands(Places places, std::chrono::milliseconds maker_limit, SheetsPublished published,
                           bool host_draws_sprite)
    : places_(std::move(places)),
      maker_limit_(maker_limit),
      published_(std::move(published)),
      host_draws_sprite_(host_draws_sprite),
      worker_([this] { run_loads(); }) {}

HostCommands::~HostCommands() {
  {
    const std::scoped_lock lock(mutex_);
    // Set under the lock, so the worker cannot miss it between testing its condition and going to
    // sleep. Clearing the queue drops the waiting loads, and the join below lasts as long as the
    // load in progress.
    stopping_ = true;
    loads_.clear();
  }
  wake_.notify_all();
  worker_.join();
}

void HostCommands::dispatch(std::string_view pet, bridge::HostCommand command, const shell::Value& args,
                            shell::Responder respond) {
  switch (command) {
    case bridge::HostCommand::recovery_notice: {
      auto notice = recovery_.notice(pet);
      return respond(notice ? shell::Value(std::move(*notice)) : shell::Value(nullptr));
    }
    case bridge::HostCommand::app_capabilities: return respond(capabilities(host_draws_sprite_));
    case bridge::HostCommand::app_packs_folder: return respond(packs_folder(places_));
    case bridge::HostCommand::app_files_exist: return respond(files_exist_reply(args));
    case bridge::HostCommand::load_pack_from_path:
    case bridge::HostCommand::pack_open:
    case bridge::HostCommand::pack_make: break;
  }
  // Also a load the loader will refuse waits its turn, so that its answer keeps its place. A making is no
  // load of a pack the page asked for.
  std::optional<std::uint64_t> page;
  // Recovery is told before the load is queued; otherwise the worker could report the answer
  // before the request was known. A path that is missing or no string leaves the page number
  // empty, and the worker then reports nothing.
  if (command != bridge::HostCommand::pack_make)
    if (auto path = shell::string_argument(args, bridge::name_of(command), "path"))
      page = recovery_.pack_requested(pet, *path);
  {
    const std::scoped_lock lock(mutex_);
    loads_.push_back({std::string(pet), command, args, std::move(respond), page});
  }
  wake_.notify_one();
}

void HostCommands::run_loads() {
  for (;;) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return stopping_ || !loads_.empty(); });
    // Tested before the queue is touched, because the wait also ends on a stop with nothing
    // queued.
    if (stopping_) return;
    Load load = std::move(loads_.front());
    loads_.pop_front();
    // Released before the slow work, so dispatch can queue more loads meanwhile.
    lock.unlock();
    if (load.command == bridge::HostCommand::pack_make) {
      load.respond(make_pack_reply(load.args, places_, maker_limit_));
      continue;
    }
    shell::Reply reply = load.command == bridge::HostCommand::pack_open
                             ? open_pack_reply(load.pet, load.args, sheets_, published_)
                             : load_pack_reply(load.args);
    if (load.page) {
      // The page number is set only when the path was a string, so this access cannot fail.
      const auto& path = std::get<std::string>(shell::member(load.args, "path")->data);
      std::optional<std::string_view> name;
      // The name is a view into the reply, so the reply may be moved to the responder only after
      // Recovery has been told.
      if (reply) name = std::get<std::string>(shell::member(*reply, "display_name")->data);
      recovery_.pack_answered(*load.page, load.pet, path, name);
    }
    load.respond(std::move(reply));
  }
}

}  // namespace pelu::app
