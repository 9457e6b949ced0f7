// The program's pets: those of the profile's list, each where it stood, opened at start; another one
// added from the status menu near the middle of the pointer's monitor, clear of the others; one removed;
// all called back by a later start; and the list written again when a pet comes, goes, or has stopped
// moving.
#include <glib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/arguments.hpp"
#include "shell/gtk/backend.hpp"
#include "shell/pets.hpp"
#include "shell/profile.hpp"

namespace pelu::shell::gtk {
namespace {

constexpr const char* PETS_FILE = "pets";
// A pet that wanders or is dragged moves many times a second; its place is written once it rests.
constexpr guint SAVE_DELAY_MS = 1000;
constexpr guint REMOVE_DELAY_MS = 100;

std::vector<Pet> pet_list(App::Backend& backend) {
  std::vector<Pet> pets;
  for (const Window* window : live_pets(backend)) pets.push_back({window->label, window->place});
  return pets;
}

gboolean save_now(gpointer data) {
  auto& backend = *static_cast<App::Backend*>(data);
  backend.pets_save = 0;
  save_pets(backend);
  return G_SOURCE_REMOVE;
}

// Where the pointer is, the middle of its monitor's work area, in logical px as GTK places windows.
Rect pointer_work_area(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkRectangle work;
  gdk_monitor_get_workarea(gdk_display_get_monitor_at_point(display, x, y), &work);
  return {work.x, work.y, work.width, work.height};
}

}  // namespace

std::vector<Window*> live_pets(App::Backend& backend) {
  std::vector<Window*> pets;
  for (const auto& window : backend.windows)
    if (window->window && !window->removed) pets.push_back(window.get());
  return pets;
}

void open_pets(App::Backend& backend) {
  backend.pets_file = profile_folder(backend.config.identity.identifier) / PETS_FILE;
  bool first = true;
  for (Pet& pet : read_pets(backend.pets_file)) {
    // Only the first pet takes the keyboard, as the one window of old did.
    Window& window = open_window(backend, std::move(pet.label), pet.position, first && backend.config.pet.focused);
    window.place = pet.position;
    first = false;
  }
}

Reply add_pet(Window& asking, const Value& args) {
  const std::string_view command = bridge::name_of(bridge::ShellOperation::app_add_pet);
  auto path = string_argument(args, command, "path");
  if (!path) return std::unexpected(path.error());
  App::Backend& backend = *asking.backend;
  const auto pets = live_pets(backend);
  if (pets.size() >= MAX_PETS) return std::unexpected("最多只能有 " + std::to_string(MAX_PETS) + " 個角色");
  std::vector<Rect> others;
  for (const Window* pet : pets) others.push_back(logical_rect(pet->window));
  const WindowConfig& config = backend.config.pet;
  const Point at = place_new_pet(pointer_work_area(asking.window), {config.width, config.height}, others);
  Window& pet = open_window(backend, next_pet_label(pet_list(backend)), at, true);
  pet.place = at;
  pet.added_pack = std::string(*path);
  save_pets(backend);
  pets_changed(backend);
  return Value(pet.label);
}

Reply remove_pet(Window& window) {
  if (window.label == FIRST_PET) return std::unexpected(std::string("第一個角色無法移除，只能隱藏"));
  App::Backend& backend = *window.backend;
  window.removed = true;
  gtk_widget_hide(GTK_WIDGET(window.window));
  // Destroyed a moment later, so that the reply still reaches the page.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, REMOVE_DELAY_MS,
      [](gpointer widget) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(widget));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(window.window), g_object_unref);
  save_pets(backend);
  pets_changed(backend);
  if (backend.pet_removed_handler) backend.pet_removed_handler(window.label);
  return nullptr;
}

void present_pets(App::Backend& backend) {
  const auto pets = live_pets(backend);
  if (pets.size() == 1) return emit(*pets.front(), bridge::Event::activated);
  const Rect area = pointer_work_area(pets.front()->window);
  const WindowConfig& config = backend.config.pet;
  std::vector<Rect> taken;
  for (Window* pet : pets) {
    const Point at = place_new_pet(area, {config.width, config.height}, taken);
    taken.push_back({at.x, at.y, config.width, config.height});
    emit(*pet, bridge::Event::activated, "at:{x:" + std::to_string(at.x) + ",y:" + std::to_string(at.y) + "}");
  }
}

// The compact window's place is the pet's; the open panel's belongs to the page, which puts the pet
// back when it closes.
void pet_moved(Window& window, int width, int height) {
  App::Backend& backend = *window.backend;
  check_full_screen(backend);
  if (width != window.config->width || height != window.config->height || window.removed) return;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window.window));
  if (!surface) return;
  Point at;
  gdk_window_get_root_origin(surface, &at.x, &at.y);
  if (window.place == at) return;
  window.place = at;
  if (backend.pets_save) g_source_remove(backend.pets_save);
  backend.pets_save = g_timeout_add(SAVE_DELAY_MS, save_now, &backend);
}

void save_pets(App::Backend& backend) {
  if (backend.pets_save) g_source_remove(std::exchange(backend.pets_save, 0));
  if (backend.pets_file.empty()) return;
  if (auto written = write_pets(backend.pets_file, pet_list(backend)); !written)
    g_printerr("Pelu Pet Player: 無法記下角色與位置：%s\n", written.error().c_str());
}

}  // namespace pelu::shell::gtk
