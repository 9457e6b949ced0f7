#include "app/startup.hpp"

#include <pthread.h>

#include <cstring>
#include <iostream>
#include <optional>

#include "app/config.hpp"
#include "app/dispatcher.hpp"
#include "shell/shell.hpp"

namespace pelu::app {
namespace {

constexpr std::size_t CONFIG_THREAD_STACK_BYTES = 8'388'608;

#ifdef PELU_CSS_SPRITE
// The app benchmark's build that leaves the character to the page's style engine, as a host of the
// base contract does, for the host's own drawing to be measured against.
constexpr bool HOST_DRAWS_SPRITE = false;
#else
constexpr bool HOST_DRAWS_SPRITE = true;
#endif

// The configuration thread's only output; read by the main thread after the join.
struct ConfigBuild {
  std::optional<shell::Config> config;
};

void* build_config_thread(void* data) {
  auto& build = *static_cast<ConfigBuild*>(data);
  try {
    build.config = build_config();
  } catch (...) {
    build.config.reset();
  }
  return nullptr;
}

// The error text when the thread cannot start; nullopt once it has run.
std::optional<std::string> run_config_thread(ConfigBuild& build) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, CONFIG_THREAD_STACK_BYTES);
  pthread_t thread;
  if (error == 0) error = pthread_create(&thread, &attributes, build_config_thread, &build);
  pthread_attr_destroy(&attributes);
  if (error != 0) return std::strerror(error);
  pthread_join(thread, nullptr);
  return std::nullopt;
}

}  // namespace

int run_application() {
  shell::App app;
  // Declared after the app, so that its load thread has ended before the app goes.
  HostCommands commands(
      installed_places(), MAKER_TIME_LIMIT,
      [&app](std::string_view pet, std::vector<std::string> sheets) {
        if (HOST_DRAWS_SPRITE) app.prepare_images(pet, std::move(sheets));
      },
      HOST_DRAWS_SPRITE);
  app.register_file_dialog();
  app.register_dispatcher(
      [&commands](std::string_view pet, bridge::HostCommand command, const shell::Value& args,
                  shell::Responder respond) { commands.dispatch(pet, command, args, std::move(respond)); });
  app.register_resources(std::string(SHEETS_PATH),
                         [&commands](std::string_view path) -> std::optional<shell::Resource> {
                           auto sheet = commands.sheets().find(path);
                           if (!sheet) return std::nullopt;
                           return shell::Resource{.bytes = std::move(sheet), .media_type = "image/png"};
                         });
  app.register_page_end_handler([&commands](const shell::PageEnd& end) { return commands.recovery().page_ended(end); });
  app.register_page_busy([&commands] { return commands.recovery().taking_in_pack(); });
  app.register_pet_removed_handler([&commands](std::string_view pet) { commands.sheets().forget(pet); });

  ConfigBuild build;
  if (auto error = run_config_thread(build)) {
    std::cerr << "unable to create thread with 8MiB stack: " << *error << '\n';
    return EXIT_START_FAILED;
  }
  if (!build.config) {
    std::cerr << "Pelu Pet Player: building the configuration failed\n";
    return EXIT_START_FAILED;
  }
  if (auto ran = app.run(std::move(*build.config)); !ran) {
    std::cerr << "Pelu Pet Player 啟動失敗: " << ran.error() << '\n';
    return EXIT_START_FAILED;
  }
  // The page could not start: its web process ended soon after every load, the last one without a pack.
  if (commands.recovery().gave_up()) {
    std::cerr << "Pelu Pet Player 啟動失敗: 畫面的程序一再意外結束\n";
    return EXIT_START_FAILED;
  }
  return 0;
}

}  // namespace pelu::app
