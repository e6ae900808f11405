// plugin:menu|... : menus and their items as in-memory resources, shown as a GTK popup menu.
// Activating an item emits the page event "menu-event" with the item's id.

#include <algorithm>

#include "shell/gtk/commands_internal.h"

namespace shell::gtk {

// One node of a menu tree. Children are held as resource ids rather than pointers, so one item may
// sit in several menus and a menu may list itself.
struct MenuResource {
  std::string kind;  // Menu, Submenu, MenuItem, Check, Icon or Predefined
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<std::string> accelerator;
  std::optional<std::uint32_t> icon;  // image resource id
  std::string predefined;             // Separator, Quit, About, ...
  std::vector<std::uint32_t> items;   // for Menu and Submenu
};

namespace {

using nlohmann::json;

// Only these two kinds own an items list that add_items fills and build_menu turns into a GTK
// menu.
bool has_items(const MenuResource& menu) { return menu.kind == "Menu" || menu.kind == "Submenu"; }

ArgResult<std::pair<std::uint32_t, std::shared_ptr<MenuResource>>> menu_of(CommandGroupState& state,
                                                                           const json& rid) {
  // A reference is a resource id, or [rid, kind] as `new` returns it.
  const json& id = rid.is_array() && !rid.empty() ? rid[0] : rid;
  // Both forms end up here: [7, "Menu"] resolves to 7 and the kind in the array is ignored. An
  // empty list, a negative number or a string fails at this check.
  if (!id.is_number_unsigned()) return {std::nullopt, "menu resource id expected"};
  auto found = state.menus.find(id.get<std::uint32_t>());
  if (found == state.menus.end()) return {std::nullopt, "menu resource not found"};
  return {std::make_pair(found->first, found->second), {}};
}

// Resolves the "rid" argument of a command to the menu it addresses.
ArgResult<std::pair<std::uint32_t, std::shared_ptr<MenuResource>>> target(CommandGroupState& state,
                                                                          const ArgReader& args) {
  auto rid = args.any("rid");
  if (!rid) return {std::nullopt, rid.error};
  return menu_of(state, *rid);
}

// The [rid, kind] form, which menu_of accepts back as a reference.
json reference(std::uint32_t rid, const MenuResource& menu) {
  return json::array({rid, menu.kind});
}

// Declared ahead because create and item_ids call each other when option objects hold nested
// items.
std::uint32_t create(CommandGroupState& state, const std::string& kind, const json& options);

// Items are references to existing resources, or option objects for new ones.
ArgResult<std::vector<std::uint32_t>> item_ids(CommandGroupState& state, const json& items) {
  std::vector<std::uint32_t> ids;
  // A single value that is not a list counts as a one-item list. An object makes a new resource,
  // MenuItem unless it names a kind; anything else must reference an existing one. Resources
  // created before a failing reference stay in state.menus.
  for (const json& item : items.is_array() ? items : json::array({items})) {
    if (item.is_object()) {
      ids.push_back(create(state, item.value("kind", "MenuItem"), item));
      continue;
    }
    auto found = menu_of(state, item);
    if (!found) return {std::nullopt, found.error};
    ids.push_back(found->first);
  }
  return {std::move(ids), {}};
}

std::uint32_t create(CommandGroupState& state, const std::string& kind, const json& options) {
  auto menu = std::make_shared<MenuResource>();
  // The id is taken before the options are read, so an item without a string "id" gets its rid as
  // its id: rid 12 gives "12".
  std::uint32_t rid = state.next_id++;
  menu->kind = kind;
  menu->id = options.is_object() && options.contains("id") && options["id"].is_string()
                 ? options["id"].get<std::string>()
                 : std::to_string(rid);
  if (options.is_object()) {
    menu->text = options.value("text", "");
    menu->enabled = options.value("enabled", true);
    menu->checked = options.value("checked", false);
    if (options.contains("accelerator") && options["accelerator"].is_string()) {
      menu->accelerator = options["accelerator"].get<std::string>();
    }
    if (options.contains("item") && options["item"].is_string()) {
      menu->predefined = options["item"].get<std::string>();
      // A predefined item without text shows its predefined name, such as Quit.
      if (menu->text.empty()) menu->text = menu->predefined;
    }
  }
  // The menu is registered before its items are made, so nested items get higher ids than their
  // parent.
  state.menus[rid] = menu;
  if (options.is_object() && options.contains("items")) {
    // If the item list fails, the menu keeps no items, and create still returns its rid.
    if (auto ids = item_ids(state, options["items"])) menu->items = *ids;
  }
  return rid;
}

CommandResult new_menu(CommandGroupState& state, const ArgReader& args) {
  auto kind = args.string("kind");
  if (!kind) return error(kind.error);
  static const char* kinds[] = {"Menu", "Submenu", "MenuItem", "Check", "Icon", "Predefined"};
  // Only new checks the kind against this list; option objects inside item lists are not checked
  // here.
  if (std::none_of(std::begin(kinds), std::end(kinds), [&](const char* k) { return *kind == k; })) {
    return error("unknown menu item kind: " + *kind);
  }
  auto options = args.any("options");
  if (!options) return error(options.error);
  std::uint32_t rid = create(state, *kind, *options);
  // Answers [rid, id]. menu_of reads only the first element, so this still works as a reference.
  return value(json::array({rid, state.menus[rid]->id}));
}

// append, prepend and insert: `position` is where the items go (end for append).
CommandResult add_items(CommandGroupState& state, const ArgReader& args, int where) {
  // `where` is -1 for append, 0 for prepend and 1 for insert; only insert reads "position".
  auto menu = target(state, args);
  if (!menu) return error(menu.error);
  if (!has_items(*menu->second)) return error("only menus and submenus hold items");
  auto items = args.any("items");
  if (!items) return error(items.error);
  // Items are resolved or created before the position is checked, so a bad position leaves the new
  // resources in state.menus without a parent.
  auto ids = item_ids(state, *items);
  if (!ids) return error(ids.error);
  auto& list = menu->second->items;
  // With list [4, 5]: append of [9] gives [4, 5, 9], prepend gives [9, 4, 5], and insert at 1
  // gives [4, 9, 5]. A position equal to the list size is allowed.
  size_t at = where < 0 ? list.size() : 0;
  if (where > 0) {
    auto position = args.integer("position");
    if (!position) return error(position.error);
    if (*position < 0 || static_cast<size_t>(*position) > list.size()) {
      return error("position out of range");
    }
    at = static_cast<size_t>(*position);
  }
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), ids->begin(), ids->end());
  return value(nullptr);
}

CommandResult remove_item(CommandGroupState& state, const ArgReader& args) {
  auto menu = target(state, args);
  if (!menu) return error(menu.error);
  auto item = args.any("item");
  if (!item) return error(item.error);
  auto found = menu_of(state, *item);
  if (!found) return error(found.error);
  auto& list = menu->second->items;
  // Every occurrence of the item is taken out of this menu's list. The resource itself stays in
  // state.menus and in any other menus.
  list.erase(std::remove(list.begin(), list.end(), found->first), list.end());
  return value(nullptr);
}

CommandResult remove_at(CommandGroupState& state, const ArgReader& args) {
  auto menu = target(state, args);
  if (!menu) return error(menu.error);
  auto position = args.integer("position");
  if (!position) return error(position.error);
  auto& list = menu->second->items;
  // An out-of-range position answers null instead of an error.
  if (*position < 0 || static_cast<size_t>(*position) >= list.size()) return value(nullptr);
  std::uint32_t removed = list[static_cast<size_t>(*position)];
  list.erase(list.begin() + *position);
  auto found = state.menus.find(removed);
  // The removed id may already be closed, and then the answer is null rather than a reference.
  return value(found == state.menus.end() ? json(nullptr) : reference(removed, *found->second));
}

CommandResult items(CommandGroupState& state, const ArgReader& args) {
  auto menu = target(state, args);
  if (!menu) return error(menu.error);
  json list = json::array();
  // Ids closed through resources|close are skipped.
  for (std::uint32_t rid : menu->second->items) {
    if (auto found = state.menus.find(rid); found != state.menus.end()) {
      list.push_back(reference(rid, *found->second));
    }
  }
  return value(list);
}

// Searches depth-first for the first descendant whose id matches and returns its reference, or
// null. The menu it starts from is not compared itself.
json find_by_id(CommandGroupState& state, const MenuResource& menu, const std::string& id,
                int depth) {
  if (depth > 64) return nullptr;  // menus may be made to contain themselves
  for (std::uint32_t rid : menu.items) {
    auto found = state.menus.find(rid);
    if (found == state.menus.end()) continue;
    if (found->second->id == id) return reference(rid, *found->second);
    json inner = find_by_id(state, *found->second, id, depth + 1);
    if (!inner.is_null()) return inner;
  }
  return nullptr;
}

// Reads or writes one field of a menu item.
template <typename Field>
Command accessor(Field MenuResource::*field) {
  // Reads one field through a member pointer; `Field` is std::string or bool here, and its value
  // goes to JSON as it is.
  return [field](CommandGroupState& state, const ArgReader& args) {
    auto menu = target(state, args);
    return menu ? value(menu->second.get()->*field) : error(menu.error);
  };
}

Command setter(const char* key,
               std::function<std::optional<std::string>(MenuResource&, const json&)> set) {
  // The argument shares the name `key`. `set` checks and writes it, returning an error text or
  // nullopt.
  return [key, set](CommandGroupState& state, const ArgReader& args) {
    auto menu = target(state, args);
    if (!menu) return error(menu.error);
    auto given = args.any(key);
    if (!given) return error(given.error);
    if (auto problem = set(*menu->second, *given)) return error(*problem);
    return value(nullptr);
  };
}

GtkWidget* build_widget(const SharedState& state, std::uint32_t rid, int depth);

// Builds a new GtkMenu from the items on each call; items that build_widget rejects are left out.
GtkWidget* build_menu(const SharedState& state, const MenuResource& menu, int depth) {
  GtkWidget* shell_menu = gtk_menu_new();
  for (std::uint32_t rid : menu.items) {
    if (GtkWidget* item = build_widget(state, rid, depth + 1)) {
      gtk_menu_shell_append(GTK_MENU_SHELL(shell_menu), item);
    }
  }
  return shell_menu;
}

// What a chosen item reports; the state may be gone by then (window closed).
struct Activation {
  std::weak_ptr<CommandGroupState> state;
  // Copied when the widget is built, so the event still carries the id if the item is closed while
  // the popup is open.
  std::string id;
};

void on_activate(GtkMenuItem*, gpointer data) {
  auto* activation = static_cast<Activation*>(data);
  // The activation is dropped once the state can no longer be locked.
  if (auto state = activation->state.lock()) deliver_event(*state, "menu-event", activation->id);
}

// Turns one resource into a GTK menu item. Popup starts at depth 0 and each menu level adds one.
// Items nested deeper than 16 levels, and ids no longer in state.menus, give nullptr.
GtkWidget* build_widget(const SharedState& state, std::uint32_t rid, int depth) {
  auto found = state->menus.find(rid);
  if (found == state->menus.end() || depth > 16) return nullptr;
  const MenuResource& menu = *found->second;
  // A predefined separator becomes a plain separator and reports nothing.
  if (menu.kind == "Predefined" && menu.predefined == "Separator") {
    return gtk_separator_menu_item_new();
  }
  GtkWidget* item = menu.kind == "Check" ? gtk_check_menu_item_new_with_label(menu.text.c_str())
                                         : gtk_menu_item_new_with_label(menu.text.c_str());
  if (menu.kind == "Check") gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), menu.checked);
  gtk_widget_set_sensitive(item, menu.enabled);
  // Items that hold a submenu report nothing themselves; only leaf items connect "activate".
  if (has_items(menu)) {
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), build_menu(state, menu, depth));
  } else {
    // The Activation lives as long as the handler. The destroy-notify deletes it when the handler
    // is disconnected, as when the widget is destroyed.
    g_signal_connect_data(
        item, "activate", G_CALLBACK(on_activate), new Activation{state, menu.id},
        [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); }, GConnectFlags(0));
  }
  return item;
}

// Runs once from the idle loop; returning G_SOURCE_REMOVE keeps it from repeating.
gboolean destroy_widget(gpointer widget) {
  gtk_widget_destroy(GTK_WIDGET(widget));
  return G_SOURCE_REMOVE;
}

// The popup is destroyed once closed, after the chosen item's activate signal has run.
void on_deactivate(GtkWidget* menu, gpointer) { g_idle_add(destroy_widget, menu); }

CommandResult popup(const SharedState& state, const ArgReader& args) {
  auto menu = target(*state, args);
  if (!menu) return error(menu.error);
  if (!has_items(*menu->second)) return error("only menus and submenus can pop up");
  auto at = args.any("at");
  if (!at) return error(at.error);
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(state->window.window));
  if (!window) return error("the window is not shown");
  // At the given point of the window (logical pixels), else under the pointer.
  GdkRectangle rect{0, 0, 1, 1};
  // "at" as {x, y} places the menu there, and missing coordinates read as 0. Any other value uses
  // the pointer position within the window. With no pointer the rect stays at 0, 0.
  if (at->is_object()) {
    rect.x = at->value("x", 0);
    rect.y = at->value("y", 0);
  } else if (GdkDevice* pointer = gdk_seat_get_pointer(
                 gdk_display_get_default_seat(gdk_window_get_display(window)))) {
    gdk_window_get_device_position(window, pointer, &rect.x, &rect.y, nullptr);
  }
  // Each popup builds its own widget tree, so changes made to the resources after this call do not
  // show in an open menu.
  GtkWidget* widget = build_menu(state, *menu->second, 0);
  gtk_widget_show_all(widget);
  // Connected before popping up so that closing the menu always queues its destruction.
  g_signal_connect(widget, "deactivate", G_CALLBACK(on_deactivate), nullptr);
  gtk_menu_popup_at_rect(GTK_MENU(widget), window, &rect, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, nullptr);
  return value(nullptr);
}

}  // namespace

// Builds the menu group. popup captures `state` because Activation needs a weak_ptr to it, which
// the CommandGroupState reference passed to commands cannot give.
Plugin menu_commands(SharedState state) {
  std::map<std::string, Command> commands = {
      {"new", new_menu},
      {"append", [](CommandGroupState& s, const ArgReader& a) { return add_items(s, a, -1); }},
      {"prepend", [](CommandGroupState& s, const ArgReader& a) { return add_items(s, a, 0); }},
      {"insert", [](CommandGroupState& s, const ArgReader& a) { return add_items(s, a, 1); }},
      {"remove", remove_item},
      {"remove_at", remove_at},
      {"items", items},
      {"get", [](CommandGroupState& s, const ArgReader& a) {
         // get answers the matching item's reference or null.
         auto menu = target(s, a);
         if (!menu) return error(menu.error);
         auto id = a.string("id");
         return id ? value(find_by_id(s, *menu->second, *id, 0)) : error(id.error);
       }},
      {"popup", [state](CommandGroupState&, const ArgReader& a) { return popup(state, a); }},
      {"create_default", [](CommandGroupState& s, const ArgReader&) {
         // Each call makes four new resources: a Menu holding a Submenu titled with the product
         // name, which holds About and then Quit.
         json quit = {{"kind", "Predefined"}, {"item", "Quit"}, {"text", "Quit"}};
         json about = {{"kind", "Predefined"}, {"item", "About"}, {"text", "About"}};
         json app = {{"kind", "Submenu"}, {"text", s.context->config.identity.product_name},
                     {"items", json::array({about, quit})}};
         // The options object carries only items; each nested object's "kind" picks its type.
         std::uint32_t rid = create(s, "Menu", {{"items", json::array({app})}});
         return value(json::array({rid, s.menus[rid]->id}));
       }},
      {"text", accessor(&MenuResource::text)},
      {"is_enabled", accessor(&MenuResource::enabled)},
      {"is_checked", accessor(&MenuResource::checked)},
      {"set_text", setter("text", [](MenuResource& m, const json& v) -> std::optional<std::string> {
         if (!v.is_string()) return "text must be a string";
         m.text = v.get<std::string>();
         return std::nullopt;
       })},
      {"set_enabled", setter("enabled", [](MenuResource& m, const json& v) -> std::optional<std::string> {
         if (!v.is_boolean()) return "enabled must be a boolean";
         m.enabled = v.get<bool>();
         return std::nullopt;
       })},
      {"set_checked", setter("checked", [](MenuResource& m, const json& v) -> std::optional<std::string> {
         // checked can be set only on Check items, whatever the value.
         if (m.kind != "Check") return "only check items can be checked";
         if (!v.is_boolean()) return "checked must be a boolean";
         m.checked = v.get<bool>();
         return std::nullopt;
       })},
      {"set_accelerator", setter("accelerator", [](MenuResource& m, const json& v) -> std::optional<std::string> {
         if (!v.is_null() && !v.is_string()) return "accelerator must be a string or null";
         // null clears the accelerator.
         m.accelerator = v.is_null() ? std::nullopt : std::optional<std::string>(v.get<std::string>());
         return std::nullopt;
       })},
      {"set_icon", setter("icon", [](MenuResource& m, const json& v) -> std::optional<std::string> {
         if (!v.is_null() && !v.is_number_unsigned()) return "icon must be an image resource id or null";
         // Only the number is stored; it is not checked against state.images.
         m.icon = v.is_null() ? std::nullopt : std::optional<std::uint32_t>(v.get<std::uint32_t>());
         return std::nullopt;
       })},
      // Application and window menu bars: GTK 3 has no application menu, and the window holds
      // only its web view, so the menu is recorded and nothing else changes.
      {"set_as_app_menu", [](CommandGroupState& s, const ArgReader& a) {
         // Only the reference is checked; nothing else changes.
         auto menu = target(s, a);
         return menu ? value(nullptr) : error(menu.error);
       }},
      {"set_as_window_menu", [](CommandGroupState& s, const ArgReader& a) {
         auto menu = target(s, a);
         return menu ? value(nullptr) : error(menu.error);
       }},
      // Only macOS has these menus.
      {"set_as_windows_menu_for_nsapp", [](CommandGroupState&, const ArgReader&) { return value(nullptr); }},
      {"set_as_help_menu_for_nsapp", [](CommandGroupState&, const ArgReader&) { return value(nullptr); }},
  };
  return command_group("menu", std::move(state), std::move(commands));
}

}  // namespace shell::gtk
