// The application: toolkit start, the web context, the pets' windows and the event loop.
#include "shell/gtk/backend.hpp"
#include "shell/gtk/sprite_sheets.hpp"

namespace pelu::shell {

App::App() : backend_(std::make_unique<Backend>()) { backend_->self = std::make_shared<Backend*>(backend_.get()); }

App::~App() = default;

// Handlers go before what they point at: the windows' with the windows, then the context's.
App::Backend::~Backend() {
  self.reset();
  if (memory_watch) g_source_remove(memory_watch);
  if (pets_save) g_source_remove(pets_save);
  if (page_end_idle) g_source_remove(page_end_idle);
  if (filter_compilation) filter_compilation->backend = nullptr;
  status_menu.reset();
  desktop_watch.reset();
  windows.clear();
  connections.clear();
  if (content_filter) webkit_user_content_filter_unref(content_filter);
  if (storage_seed) webkit_user_script_unref(storage_seed);
  if (context) g_object_unref(context);
  if (application) g_object_unref(application);
}

void App::register_file_dialog() { backend_->file_dialog = true; }

void App::register_dispatcher(Dispatcher dispatcher) { backend_->dispatcher = std::move(dispatcher); }

void App::register_page_end_handler(PageEndHandler handler) { backend_->page_end_handler = std::move(handler); }

void App::register_page_busy(PageBusy busy) { backend_->page_busy = std::move(busy); }
void App::register_pet_removed_handler(PetRemovedHandler handler) {
  backend_->pet_removed_handler = std::move(handler);
}

void App::register_resources(std::string path_prefix, ResourceProvider provider) {
  backend_->resource_prefix = std::move(path_prefix);
  backend_->resources = std::move(provider);
}

void App::prepare_images(std::string_view pet, std::vector<std::string> urls) {
  gtk::post_to_main(
      [alive = std::weak_ptr<Backend*>(backend_->self), pet = std::string(pet), urls = std::move(urls)]() mutable {
        auto backend = alive.lock();
        if (!backend || !(*backend)->sprite_sheets) return;
        for (const auto& window : (*backend)->windows)
          if (window->label == pet && window->window)
            (*backend)->sprite_sheets->prepare_ahead(pet, std::move(urls),
                                                     gtk_widget_get_scale_factor(GTK_WIDGET(window->window)));
      });
}

std::expected<void, std::string> App::run(Config config) {
  Backend& backend = *backend_;
  backend.config = std::move(config);
  // Both parts of the window's class name the desktop entry; the first comes from the program name.
  g_set_prgname(backend.config.identity.identifier.c_str());
  g_set_application_name(backend.config.identity.product_name.c_str());
  // Before the display, the status icon and the profile's store: a later start opens none of them.
  auto start = gtk::claim_desktop(backend);
  if (!start) return std::unexpected(start.error());
  if (*start == gtk::Start::handed_over) return {};
  // Keeping above, placing and moving its own window are X11 features; Wayland sessions run it on XWayland.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string("無法連接顯示器"));
  gdk_set_program_class(backend.config.identity.identifier.c_str());
  gtk_window_set_default_icon_name(backend.config.identity.identifier.c_str());

  auto context = gtk::create_web_context(backend);
  if (!context) return std::unexpected(context.error());
  backend.context = *context;
  gtk::start_sprite_sheets(backend);
#ifdef PELU_AUTOMATION
  gtk::allow_automation(backend);
#endif
  gtk::open_pets(backend);
  gtk::watch_page_memory(backend);
  if (backend.open_windows > 0) gtk_main();
  return {};
}

}  // namespace pelu::shell
