// The generated tables against the grants the application must end up with, and the access check
// over them and over small hand-made tables.

#include <gtest/gtest.h>

#include <set>

#include "shell/core/access_check.h"

namespace shell {
namespace {

// Builds the full "plugin:<group>|<command>" name for each default grant. The group sizes (7, 4,
// 5, 22, 2, 8, 1, 11, 4 and 26) add up to the 90 checked below.
std::set<std::string> expected_allowed() {
  const std::vector<std::pair<std::string, std::vector<std::string>>> groups = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "shell_version", "version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"opener", {"open_url", "reveal_item_in_dir"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"}},
      {"webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"available_monitors",
        "current_monitor",
        "cursor_position",
        "get_all_windows",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "scale_factor",
        "theme",
        "title"}},
  };
  std::set<std::string> names;
  for (const auto& [group, commands] : groups) {
    for (const auto& command : commands) names.insert("plugin:" + group + "|" + command);
  }
  return names;
}

// Every granted command has exactly one grant. That grant is local only, limited to the window
// glob "main", has no webview patterns and references no command scope. There are no denials and
// no command scopes. The only global scope belongs to the opener and allows four URL patterns.
TEST(PermissionTables, GrantExactlyTheDefaultSetsToTheLocalMainWindow) {
  const PermissionTables tables = make_permission_tables();
  std::set<std::string> granted;
  for (const auto& [name, grants] : tables.allowed) {
    granted.insert(name);
    ASSERT_EQ(grants.size(), 1u) << name;
    const Grant& grant = grants.front();
    EXPECT_TRUE(grant.local) << name;
    ASSERT_EQ(grant.windows.size(), 1u) << name;
    EXPECT_EQ(grant.windows.front().source(), "main");
    EXPECT_TRUE(grant.webviews.empty()) << name;
    EXPECT_FALSE(grant.scope.has_value()) << name;
  }
  EXPECT_EQ(granted.size(), 90u);
  EXPECT_EQ(granted, expected_allowed());
  EXPECT_TRUE(tables.denied.empty());
  EXPECT_TRUE(tables.command_scopes.empty());

  ASSERT_EQ(tables.global_scopes.size(), 1u);
  const ScopeEntries& opener = tables.global_scopes.at("opener");
  EXPECT_EQ(nlohmann::json(opener.allow), nlohmann::json::parse(R"([
      {"url": "mailto:*"}, {"url": "tel:*"}, {"url": "http://*"}, {"url": "https://*"}])"));
  EXPECT_TRUE(opener.deny.empty());
}

// The catalogue lists more commands than are granted; window has 76 against 26 granted. Each
// permission that names a command is called "allow-" or "deny-" followed by the command with
// underscores turned into hyphens. Permissions with an empty command are skipped, so the "core"
// family counts zero. Only allow entries are counted per family.
TEST(PermissionTables, CatalogueHasAnAllowAndADenyPermissionPerCommand) {
  const PermissionTables tables = make_permission_tables();
  const std::map<std::string_view, size_t> command_counts = {
      {"core", 0},          {"core:app", 14},    {"core:event", 4},     {"core:image", 5},
      {"core:menu", 22},    {"core:path", 8},    {"core:resources", 1}, {"core:tray", 11},
      {"core:webview", 18}, {"core:window", 76}, {"opener", 3}};
  ASSERT_EQ(tables.catalogue.size(), command_counts.size());
  for (const CatalogueFamily& family : tables.catalogue) {
    size_t commands = 0;
    for (const CataloguePermission& permission : family.permissions) {
      if (permission.command.empty()) continue;
      std::string text(permission.command);
      std::replace(text.begin(), text.end(), '_', '-');
      EXPECT_EQ(permission.name, (permission.allows ? "allow-" : "deny-") + text);
      commands += permission.allows ? 1 : 0;
    }
    EXPECT_EQ(commands, command_counts.at(family.name)) << family.name;
  }
  // remove_at is checked separately because it is a multi-word command, which shows that the
  // underscore is replaced in the name but kept in command.
  auto menu = std::find_if(tables.catalogue.begin(), tables.catalogue.end(),
                           [](const CatalogueFamily& f) { return f.name == "core:menu"; });
  ASSERT_NE(menu, tables.catalogue.end());
  EXPECT_NE(std::find_if(menu->permissions.begin(), menu->permissions.end(),
                         [](const CataloguePermission& p) {
                           return p.name == "allow-remove-at" && p.command == "remove_at";
                         }),
            menu->permissions.end());
}

// check_access returns the matching grants, or nothing when the call is refused. Refusals come
// from a name missing from the table, a remote origin, or a window label that differs from "main"
// in case, length or by being empty. "greet" has no entry here; dispatch sends it to the handler
// outside this check.
TEST(AccessCheck, GeneratedTablesByOriginWindowAndName) {
  const PermissionTables tables = make_permission_tables();
  const PageOrigin local = PageOrigin::local_page();
  const PageOrigin remote = PageOrigin::remote_page("http://127.0.0.1:9000/");
  struct Case {
    const char* command;
    const char* window;
    const PageOrigin& origin;
    bool allowed;
  } cases[] = {
      {"plugin:window|title", "main", local, true},
      {"plugin:opener|open_url", "main", local, true},
      {"plugin:tray|new", "main", local, true},
      {"plugin:window|set_title", "main", local, false},
      {"plugin:webview|create_webview_window", "main", local, false},
      {"plugin:app|app_hide", "main", local, false},
      {"plugin:opener|open_path", "main", local, false},
      {"plugin:nothing|title", "main", local, false},
      {"plugin:window|title|extra", "main", local, false},
      {"greet", "main", local, false},
      {"plugin:window|title", "main", remote, false},
      {"plugin:opener|open_url", "main", remote, false},
      {"plugin:window|title", "Main", local, false},
      {"plugin:window|title", "main2", local, false},
      {"plugin:window|title", "", local, false},
  };
  for (const Case& c : cases) {
    auto grants = check_access(tables, {c.command, c.window, "main", c.origin});
    EXPECT_EQ(grants.has_value(), c.allowed) << c.command << " from " << c.window;
    if (grants) {
      EXPECT_EQ(grants->size(), 1u);
    }
  }
}

// The remote pattern is parsed with Wildcard::parse_url, and the labels with parse_glob. The glob
// result is dereferenced without a check, so each label pattern passed in must parse.
Grant grant(bool local, std::optional<std::string> remote, std::vector<std::string> windows,
            std::vector<std::string> webviews) {
  Grant result;
  result.local = local;
  if (remote) result.remote = Wildcard::parse_url(*remote);
  for (const auto& w : windows) result.windows.push_back(*Wildcard::parse_glob(w));
  for (const auto& w : webviews) result.webviews.push_back(*Wildcard::parse_glob(w));
  return result;
}

// Remote patterns keep the scheme, so http is refused against an https pattern. A grant with local
// false refuses a local page, and a local grant refuses a remote page. Labels are case-sensitive,
// and "?" matches exactly one character. For plugin:a|y with editor-1 and view1, both grants
// match: the second matches by its webview even though its window "other" does not. The count
// therefore includes every matching grant.
TEST(AccessCheck, RemoteGrantsWildcardLabelsAndDenials) {
  PermissionTables tables;
  tables.allowed["plugin:a|x"] = {grant(false, "https://*.example.com/*", {"main"}, {})};
  tables.allowed["plugin:a|y"] = {grant(true, {}, {"editor-*"}, {}),
                                  grant(true, {}, {"other"}, {"view?"})};
  tables.allowed["plugin:a|z"] = {grant(true, {}, {"*"}, {})};
  tables.denied["plugin:a|z"] = {grant(true, {}, {"nomatch"}, {})};
  const PageOrigin local = PageOrigin::local_page();
  struct Case {
    const char* command;
    const char* window;
    const char* webview;
    PageOrigin origin;
    size_t grants;  // 0: refused
  } cases[] = {
      {"plugin:a|x", "main", "", PageOrigin::remote_page("https://app.example.com/page"), 1},
      {"plugin:a|x", "main", "", PageOrigin::remote_page("http://app.example.com/page"), 0},
      {"plugin:a|x", "main", "", local, 0},
      {"plugin:a|y", "editor-1", "", local, 1},
      {"plugin:a|y", "editor-1", "view1", local, 2},
      {"plugin:a|y", "x", "view12", local, 0},
      {"plugin:a|y", "Editor-1", "", local, 0},
      {"plugin:a|y", "editor-1", "", PageOrigin::remote_page("http://h/"), 0},
      // The denied table wins before origins or labels are looked at.
      {"plugin:a|z", "main", "", local, 0},
  };
  for (const Case& c : cases) {
    auto grants = check_access(tables, {c.command, c.window, c.webview, c.origin});
    EXPECT_EQ(grants ? grants->size() : 0, c.grants) << c.command << " " << c.window;
  }
}

// scope_for collects the plugin's global allow entries and then the entries of each command scope
// referenced by a grant. That gives "a" followed by "d", while row "q" belongs to another plugin
// and is left out. The deny list here holds only the global "b". An unknown plugin with no grants
// gives an empty scope. The entries are pointers into the tables.
TEST(AccessCheck, ScopeJoinsThePluginRowAndTheGrantsReferences) {
  PermissionTables tables;
  // Each scope row is written as an allow list followed by a deny list.
  tables.global_scopes["p"] = {{{{"url", "a"}}}, {{{"url", "b"}}}};
  tables.global_scopes["q"] = {{{{"url", "c"}}}, {}};
  tables.command_scopes["only-x"] = {{{{"url", "d"}}}, {}};
  Grant with_scope = grant(true, {}, {"main"}, {});
  with_scope.scope = "only-x";
  CallScope scope = scope_for(tables, "p", {&with_scope});
  ASSERT_EQ(scope.allow.size(), 2u);
  EXPECT_EQ(*scope.allow[0], (nlohmann::json{{"url", "a"}}));
  EXPECT_EQ(*scope.allow[1], (nlohmann::json{{"url", "d"}}));
  ASSERT_EQ(scope.deny.size(), 1u);
  EXPECT_TRUE(scope_for(tables, "none", {}).allow.empty());
}

}  // namespace
}  // namespace shell
