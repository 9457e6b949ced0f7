// The program's status-area icon and its menu, one for every pet. Each pet's page says what the menu
// shows of it; with one pet the menu holds that pet's items, with several one submenu each, and the
// switches below act on every pet at once. The pages decide: an item is sent to the page of the pet it
// is for, and only quitting is carried out here.
#include <libayatana-appindicator/app-indicator.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "shell/arguments.hpp"
#include "shell/autostart.hpp"
#include "shell/gtk/backend.hpp"
#include "shell/pets.hpp"

namespace pelu::shell::gtk {

struct StatusMenu {
  App::Backend* backend = nullptr;
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  GObject* menu_root = nullptr;  // dbusmenu's root item, owned reference
  std::string layout;            // the pets and names the menu was made for
  bool updating = false;         // check items set from the state fire "activate" too
  // Items shown afresh at each opening: each pet's show/hide item, and the switches.
  std::vector<std::pair<std::string, GtkWidget*>> visibility_items;  // by the pet's label
  GtkWidget* pause_item = nullptr;
  GtkWidget* click_through_item = nullptr;
  GtkWidget* full_screen_item = nullptr;
  GtkWidget* autostart_item = nullptr;
  Connection about_to_show;
  std::vector<Connection> item_connections;  // of the menu now shown
};

namespace {

namespace fs = std::filesystem;

constexpr const char* SHOW_LABEL = "顯示角色";
constexpr const char* HIDE_LABEL = "隱藏角色";
constexpr const char* UNNAMED_PET = "尚未匯入角色";
constexpr const char* ITEM_KEY = "pelu-item";
constexpr const char* PET_KEY = "pelu-pet";

Window* pet_labelled(App::Backend& backend, std::string_view label) {
  for (Window* pet : live_pets(backend))
    if (pet->label == label) return pet;
  return nullptr;
}

// Item names are this file's own constants, so the payload needs no escaping.
void send_item(Window& window, std::string_view item, std::optional<bool> enabled = std::nullopt) {
  std::string payload = std::string("item:\"").append(item).append("\"");
  if (enabled) payload.append(",enabled:").append(*enabled ? "true" : "false");
  emit(window, bridge::Event::menu, payload);
}

// A switch shows on when every pet has it on; choosing it turns it on for all, or off for all.
bool all_on(App::Backend& backend, bool PetMenu::* field) {
  const auto pets = live_pets(backend);
  return !pets.empty() && std::ranges::all_of(pets, [&](const Window* pet) { return pet->menu.*field; });
}

void set_check(GtkWidget* item, bool on) { gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), on); }

// Run at every opening, so the items show the state of now: the autostart entry may have been
// removed by hand since.
void refresh(StatusMenu& status) {
  App::Backend& backend = *status.backend;
  status.updating = true;
  for (const auto& [label, item] : status.visibility_items) {
    const Window* pet = pet_labelled(backend, label);
    gtk_menu_item_set_label(GTK_MENU_ITEM(item), pet && pet->menu.hidden ? SHOW_LABEL : HIDE_LABEL);
  }
  set_check(status.pause_item, all_on(backend, &PetMenu::paused));
  set_check(status.click_through_item, all_on(backend, &PetMenu::click_through));
  set_check(status.full_screen_item, all_on(backend, &PetMenu::hide_on_full_screen));
  set_check(status.autostart_item, autostart_on(backend.config.identity.identifier));
  status.updating = false;
}

void on_activate(GtkMenuItem* widget, gpointer data) {
  auto& status = *static_cast<StatusMenu*>(data);
  if (status.updating) return;
  App::Backend& backend = *status.backend;
  const std::string_view item = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), ITEM_KEY));
  const auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), PET_KEY));
  const auto pets = live_pets(backend);
  // Quitting must work even when no page answers any more: every window goes, as Alt+F4 takes one.
  if (item == "quit") return end_program(backend);
  if (label) {
    if (Window* pet = pet_labelled(backend, label)) send_item(*pet, item);
  } else if (item == "pause" || item == "click_through" || item == "hide_on_full_screen") {
    bool PetMenu::* field = item == "pause"           ? &PetMenu::paused
                            : item == "click_through" ? &PetMenu::click_through
                                                      : &PetMenu::hide_on_full_screen;
    const bool enabled = !all_on(backend, field);
    for (Window* pet : pets) send_item(*pet, item, enabled);
  } else if (!pets.empty()) {
    // Starting at login and adding a pet are the program's, asked of the first pet's page.
    send_item(*pets.front(), item);
  }
  // A check item has toggled itself; it shows the pages' answer when that comes, not its own guess.
  refresh(status);
}

void on_about_to_show(GObject*, gpointer data) { refresh(*static_cast<StatusMenu*>(data)); }
void on_menu_show(GtkWidget*, gpointer data) { refresh(*static_cast<StatusMenu*>(data)); }

GtkWidget* add_item(StatusMenu& status, GtkWidget* menu, const char* item, const char* label, bool check = false,
                    const Window* pet = nullptr) {
  GtkWidget* widget = check ? gtk_check_menu_item_new_with_label(label) : gtk_menu_item_new_with_label(label);
  g_object_set_data(G_OBJECT(widget), ITEM_KEY, const_cast<char*>(item));
  if (pet) g_object_set_data_full(G_OBJECT(widget), PET_KEY, g_strdup(pet->label.c_str()), g_free);
  status.item_connections.emplace_back(widget, "activate", G_CALLBACK(on_activate), &status);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  return widget;
}

void add_separator(GtkWidget* menu) { gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new()); }

void add_pet_items(StatusMenu& status, GtkWidget* menu, const Window& pet) {
  status.visibility_items.emplace_back(pet.label, add_item(status, menu, "toggle_visible", HIDE_LABEL, false, &pet));
  add_item(status, menu, "settings", "設定…", false, &pet);
  add_item(status, menu, "recall", "把角色叫回來", false, &pet);
}

// Each pet's submenu is named by its character; two alike are told apart by their order.
std::vector<std::string> submenu_names(const std::vector<Window*>& pets) {
  std::vector<std::string> names;
  std::map<std::string, int> seen;
  for (const Window* pet : pets) {
    const std::string name = pet->menu.name.empty() ? UNNAMED_PET : pet->menu.name;
    const int count = ++seen[name];
    names.push_back(count == 1 ? name : name + "（" + std::to_string(count) + "）");
  }
  return names;
}

std::string layout_of(App::Backend& backend) {
  std::string layout;
  for (const Window* pet : live_pets(backend))
    layout.append(pet->label).append("\n").append(pet->menu.name).append("\n");
  return layout;
}

GtkWidget* build(StatusMenu& status) {
  const auto pets = live_pets(*status.backend);
  status.visibility_items.clear();
  status.item_connections.clear();
  GtkWidget* menu = gtk_menu_new();
  if (pets.size() == 1) {
    add_pet_items(status, menu, *pets.front());
  } else {
    const auto names = submenu_names(pets);
    for (std::size_t n = 0; n < pets.size(); ++n) {
      GtkWidget* submenu = gtk_menu_new();
      add_pet_items(status, submenu, *pets[n]);
      if (n > 0) add_item(status, submenu, "remove", "移除這個角色", false, pets[n]);
      GtkWidget* parent = gtk_menu_item_new_with_label(names[n].c_str());
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(parent), submenu);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), parent);
    }
  }
  if (pets.size() < MAX_PETS) add_item(status, menu, "add_pet", "新增角色…");
  add_separator(menu);
  status.pause_item = add_item(status, menu, "pause", "暫停活動", true);
  // Once the pointer passes through, the pet can no longer be clicked: the item says where to undo it.
  status.click_through_item = add_item(status, menu, "click_through", "滑鼠穿透（只能從這個選單關閉）", true);
  status.full_screen_item = add_item(status, menu, "hide_on_full_screen", "全螢幕時隱藏", true);
  status.autostart_item = add_item(status, menu, "autostart", "登入時自動啟動", true);
  add_separator(menu);
  add_item(status, menu, "quit", "結束程式");
  gtk_widget_show_all(menu);
  status.item_connections.emplace_back(menu, "show", G_CALLBACK(on_menu_show), &status);
  return menu;
}

// Next to the executable for a build tree or a prefix install (bin/ beside share/icons/hicolor), so
// that a status area that looks icons up by name finds ours without a system-wide install.
std::string icon_theme_path(const std::string& icon_name) {
  auto executable = running_executable();
  if (!executable) return {};
  const fs::path icons = fs::path(*executable).parent_path().parent_path() / "share" / "icons";
  std::error_code error;
  if (fs::exists(icons / "hicolor" / "48x48" / "apps" / (icon_name + ".png"), error)) return icons.string();
  return {};
}

// The menu as the pets are now, in place of the one before; a status area asks for it through
// dbusmenu, whose root hears each opening first.
void rebuild(StatusMenu& status) {
  status.layout = layout_of(*status.backend);
  // The indicator holds the menu's last reference, which it lets go of for the new one.
  GtkWidget* old = status.menu ? GTK_WIDGET(g_object_ref(status.menu)) : nullptr;
  status.menu = build(status);
  app_indicator_set_menu(status.indicator, GTK_MENU(status.menu));
  if (old) {
    gtk_widget_destroy(old);
    g_object_unref(old);
  }
  if (status.menu_root) g_object_unref(std::exchange(status.menu_root, nullptr));
  GObject* server = nullptr;
  g_object_get(status.indicator, "dbus-menu-server", &server, nullptr);
  if (server) {
    g_object_get(server, "root-node", &status.menu_root, nullptr);
    g_object_unref(server);
  }
  status.about_to_show = status.menu_root
                             ? Connection(status.menu_root, "about-to-show", G_CALLBACK(on_about_to_show), &status)
                             : Connection();
  refresh(status);
}

StatusMenu& create(App::Backend& backend) {
  backend.status_menu.reset(new StatusMenu);
  StatusMenu& status = *backend.status_menu;
  status.backend = &backend;
  const Identity& identity = backend.config.identity;
  status.indicator = app_indicator_new(identity.identifier.c_str(), identity.identifier.c_str(),
                                       APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (const std::string path = icon_theme_path(identity.identifier); !path.empty())
    app_indicator_set_icon_theme_path(status.indicator, path.c_str());
  app_indicator_set_title(status.indicator, identity.product_name.c_str());
  rebuild(status);
  app_indicator_set_status(status.indicator, APP_INDICATOR_STATUS_ACTIVE);
  return status;
}

}  // namespace

void StatusMenuDeleter::operator()(StatusMenu* status) const {
  status->about_to_show = Connection();
  status->item_connections.clear();
  if (status->menu_root) g_object_unref(status->menu_root);
  if (status->menu) gtk_widget_destroy(status->menu);
  if (status->indicator) g_object_unref(status->indicator);
  delete status;
}

Reply set_status_menu(Window& window, const Value& args) {
  const std::string_view command = bridge::name_of(bridge::ShellOperation::app_set_status_menu);
  PetMenu menu;
  menu.asked = true;
  for (auto [name, field] : {std::pair{"hidden", &PetMenu::hidden}, std::pair{"paused", &PetMenu::paused},
                             std::pair{"clickThrough", &PetMenu::click_through},
                             std::pair{"hideOnFullScreen", &PetMenu::hide_on_full_screen}}) {
    auto flag = bool_argument(args, command, name);
    if (!flag) return std::unexpected(flag.error());
    menu.*field = *flag;
  }
  if (member(args, "name")) {
    auto name = string_argument(args, command, "name");
    if (!name) return std::unexpected(name.error());
    menu.name = *name;
  }
  window.menu = std::move(menu);
  App::Backend& backend = *window.backend;
  if (!backend.status_menu)
    create(backend);
  else
    pets_changed(backend);
  return nullptr;
}

void pets_changed(App::Backend& backend) {
  if (!backend.status_menu) return;
  StatusMenu& status = *backend.status_menu;
  if (layout_of(backend) != status.layout)
    rebuild(status);
  else
    refresh(status);
}

}  // namespace pelu::shell::gtk
