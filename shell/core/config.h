/*
 * Declares the configuration record that stays fixed once the program is built. AppConfig gathers
 * identity, the window list, page settings, packaging data, per-plugin JSON and package
 * information. WindowConfig holds each window's settings with their defaults. kWindowKeys ties
 * each camelCase configuration key to its WindowConfig member and value kind, so code that handles
 * window settings can walk one table. A compile-time check rejects empty or repeated entries in
 * that table.
 */
#pragma once
// The application's configuration record: read-only settings fixed when the program is built.

#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/core/semver.h"

namespace shell {

enum class Theme { light, dark };
enum class TitleBarStyle { visible, transparent, overlay };
// Written in the configuration as "default" for default_style and "fluentOverlay" for
// fluent_overlay, as listed under WindowValueKind.
enum class ScrollBarStyle { default_style, fluent_overlay };
// Written as "disabled", "suspend" or "throttle", as listed under WindowValueKind::throttling.
enum class BackgroundThrottling { disabled, suspend, throttle };

// Compared member by member with exact double equality.
struct Position {
  double x = 0;
  double y = 0;
  bool operator==(const Position&) const = default;
};

struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  // Alpha defaults to 255, the opaque end of its 0 to 255 range, so a Color given only red, green
  // and blue stays opaque.
  std::uint8_t alpha = 255;
  bool operator==(const Color&) const = default;
};

// One window of the window list. Members are the window keys in snake_case (kWindowKeys maps
// them to the camelCase keys of the project configuration); optional members are "not set".
struct WindowConfig {
  // These defaults apply to any key the configuration omits: a window with no settings is labelled
  // main, has create set, shows index.html and measures 800 by 600.
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";  // a path into the asset bundle, relative to the local origin
  std::string title;
  double width = 800;
  double height = 600;
  // x and y and each size bound stay unset unless given; zero is a real value here, not "not set".
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<bool> prevent_overflow;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool decorations = true;
  bool shadow = true;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool skip_taskbar = false;
  bool content_protected = false;
  bool visible_on_all_workspaces = false;
  bool zoom_hotkeys_enabled = false;
  bool incognito = false;
  bool use_https_scheme = false;
  bool javascript_disabled = false;
  bool browser_extensions_enabled = false;
  std::optional<bool> devtools;  // not set: developer tools in debug builds only
  std::optional<std::string> user_agent;
  std::optional<std::string> window_classname;
  std::optional<Theme> theme;
  std::optional<Position> traffic_light_position;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  // Effect names as given; unset is distinct from an empty list.
  std::optional<std::vector<std::string>> window_effects;
  std::optional<std::string> parent;  // label of the parent window
  std::optional<std::string> proxy_url;
  std::optional<Color> background_color;
  std::optional<BackgroundThrottling> background_throttling;
  std::optional<std::string> data_directory;
  // Sixteen raw bytes, written in the configuration as 32 hex digits, two per byte.
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
  // From here to the end every member is a plain value with a default, including the two style
  // enums, so an omitted titleBarStyle or scrollBarStyle keeps visible or default_style.
  bool drag_drop_enabled = true;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  bool disable_input_accessory_view = false;
  bool allow_link_preview = true;
  TitleBarStyle title_bar_style = TitleBarStyle::visible;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::default_style;
};

// How a window key's value is written in the project configuration.
enum class WindowValueKind {
  boolean,           // true / false
  number,            // a JSON number
  text,              // a JSON string
  theme,             // "light" | "dark"
  title_bar_style,   // "visible" | "transparent" | "overlay"
  scroll_bar_style,  // "default" | "fluentOverlay"
  throttling,        // "disabled" | "suspend" | "throttle"
  position,          // {"x": number, "y": number}
  color,             // "#rrggbb" or "#rrggbbaa"
  text_list,         // [string, ...]
  identifier16,      // 32 hex digits
};

// One row of the key table. key and member view string literals with static storage, so rows can
// sit in a constexpr array.
struct WindowKey {
  std::string_view key;     // camelCase, as in the project configuration
  std::string_view member;  // the WindowConfig member
  WindowValueKind kind;
  bool optional;  // the member is a std::optional ("not set" when the configuration omits it)
};

// 57 rows, one for each WindowConfig member in declaration order. Too many rows fails to compile;
// too few leaves trailing rows with empty views, which window_keys_complete rejects.
inline constexpr std::array<WindowKey, 57> kWindowKeys = {{
    {"label", "label", WindowValueKind::text, false},
    {"create", "create", WindowValueKind::boolean, false},
    {"url", "url", WindowValueKind::text, false},
    {"title", "title", WindowValueKind::text, false},
    {"width", "width", WindowValueKind::number, false},
    {"height", "height", WindowValueKind::number, false},
    {"x", "x", WindowValueKind::number, true},
    {"y", "y", WindowValueKind::number, true},
    {"minWidth", "min_width", WindowValueKind::number, true},
    {"minHeight", "min_height", WindowValueKind::number, true},
    {"maxWidth", "max_width", WindowValueKind::number, true},
    {"maxHeight", "max_height", WindowValueKind::number, true},
    {"preventOverflow", "prevent_overflow", WindowValueKind::boolean, true},
    {"center", "center", WindowValueKind::boolean, false},
    {"resizable", "resizable", WindowValueKind::boolean, false},
    {"maximizable", "maximizable", WindowValueKind::boolean, false},
    {"minimizable", "minimizable", WindowValueKind::boolean, false},
    {"closable", "closable", WindowValueKind::boolean, false},
    {"fullscreen", "fullscreen", WindowValueKind::boolean, false},
    {"maximized", "maximized", WindowValueKind::boolean, false},
    {"visible", "visible", WindowValueKind::boolean, false},
    {"focus", "focus", WindowValueKind::boolean, false},
    {"focusable", "focusable", WindowValueKind::boolean, false},
    {"decorations", "decorations", WindowValueKind::boolean, false},
    {"shadow", "shadow", WindowValueKind::boolean, false},
    {"transparent", "transparent", WindowValueKind::boolean, false},
    {"alwaysOnTop", "always_on_top", WindowValueKind::boolean, false},
    {"alwaysOnBottom", "always_on_bottom", WindowValueKind::boolean, false},
    {"skipTaskbar", "skip_taskbar", WindowValueKind::boolean, false},
    {"contentProtected", "content_protected", WindowValueKind::boolean, false},
    {"visibleOnAllWorkspaces", "visible_on_all_workspaces", WindowValueKind::boolean, false},
    {"zoomHotkeysEnabled", "zoom_hotkeys_enabled", WindowValueKind::boolean, false},
    {"incognito", "incognito", WindowValueKind::boolean, false},
    {"useHttpsScheme", "use_https_scheme", WindowValueKind::boolean, false},
    {"javascriptDisabled", "javascript_disabled", WindowValueKind::boolean, false},
    {"browserExtensionsEnabled", "browser_extensions_enabled", WindowValueKind::boolean, false},
    {"devtools", "devtools", WindowValueKind::boolean, true},
    {"userAgent", "user_agent", WindowValueKind::text, true},
    {"windowClassname", "window_classname", WindowValueKind::text, true},
    {"theme", "theme", WindowValueKind::theme, true},
    {"trafficLightPosition", "traffic_light_position", WindowValueKind::position, true},
    {"tabbingIdentifier", "tabbing_identifier", WindowValueKind::text, true},
    {"additionalBrowserArgs", "additional_browser_args", WindowValueKind::text, true},
    {"windowEffects", "window_effects", WindowValueKind::text_list, true},
    {"parent", "parent", WindowValueKind::text, true},
    {"proxyUrl", "proxy_url", WindowValueKind::text, true},
    {"backgroundColor", "background_color", WindowValueKind::color, true},
    {"backgroundThrottling", "background_throttling", WindowValueKind::throttling, true},
    {"dataDirectory", "data_directory", WindowValueKind::text, true},
    {"dataStoreIdentifier", "data_store_identifier", WindowValueKind::identifier16, true},
    {"dragDropEnabled", "drag_drop_enabled", WindowValueKind::boolean, false},
    {"hiddenTitle", "hidden_title", WindowValueKind::boolean, false},
    {"acceptFirstMouse", "accept_first_mouse", WindowValueKind::boolean, false},
    {"disableInputAccessoryView", "disable_input_accessory_view", WindowValueKind::boolean, false},
    {"allowLinkPreview", "allow_link_preview", WindowValueKind::boolean, false},
    {"titleBarStyle", "title_bar_style", WindowValueKind::title_bar_style, false},
    {"scrollBarStyle", "scroll_bar_style", WindowValueKind::scroll_bar_style, false},
}};

// Compares every pair of rows at compile time (57 rows give 1596 pairs) and rejects an empty key
// or member and any key or member used twice. It checks only the strings, not whether a member
// name exists in WindowConfig.
constexpr bool window_keys_complete() {
  for (std::size_t i = 0; i < kWindowKeys.size(); ++i) {
    if (kWindowKeys[i].key.empty() || kWindowKeys[i].member.empty()) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (kWindowKeys[i].key == kWindowKeys[j].key) return false;
      if (kWindowKeys[i].member == kWindowKeys[j].member) return false;
    }
  }
  return true;
}
// A failed check stops the build, so a second row for "x", for example, cannot compile.
static_assert(window_keys_complete(), "every window key once, with its member");

struct Identity {
  std::string product_name;
  std::string version;     // the version text, as written in the project configuration
  std::string identifier;  // reverse-domain; names the per-user data and cache folders
};

struct AssetProtocol {
  // Off unless set otherwise, with an empty path list.
  bool enabled = false;
  std::vector<std::string> allowed_paths;
};

struct PageSettings {
  std::optional<std::string> content_security_policy;      // none: no policy header
  std::optional<std::string> dev_content_security_policy;  // none
  bool freeze_prototype = false;
  bool isolation = false;  // false: the page calls the host directly
  AssetProtocol asset_protocol;
  // Header name and value pairs in a vector, so order is kept and a name may appear more than
  // once.
  std::vector<std::pair<std::string, std::string>> extra_headers;
  // The only switch in PageSettings that defaults to true.
  bool global_page_api = true;
};

struct VersionRecord {
  // Four 16-bit parts each, zero until set.
  std::array<std::uint16_t, 4> file_version{};
  std::array<std::uint16_t, 4> product_version{};
  std::string file_type = "application";
  std::string company_name;
  std::string file_description;
  std::string file_version_text;
  std::string product_name;
  std::string product_version_text;
};

// Every attribute has a default, so a default-built ManifestDependency is complete.
struct ManifestDependency {
  std::string name = "Microsoft.Windows.Common-Controls";
  std::string type = "win32";
  std::string version = "6.0.0.0";
  std::string processor_architecture = "*";
  std::string public_key_token = "6595b64144ccf1df";
  std::string language = "*";
};

// Resources that a packaged executable carries: icon group, version record, manifest.
struct ExecutableResources {
  int icon_resource_id = 32512;
  std::vector<int> icon_image_sizes = {16, 32, 128, 256};  // 256 stored as PNG
  VersionRecord version_record;
  ManifestDependency manifest_dependency;
};

struct Packaging {
  std::vector<std::string> icons;  // relative to the host's project folder
  ExecutableResources resources;
};

struct PackageInfo {
  std::string name;
  // A parsed version, unlike Identity::version, which keeps the text as written.
  SemVer version;
  std::vector<std::string> authors;
  std::string description;
  std::string build_name;
};

// 16 x 16 pixels, 4 bytes each (red, green, blue, alpha), row after row.
struct WindowIcon {
  static constexpr int kWidth = 16;
  static constexpr int kHeight = 16;
  // rgba holds 16*16*4 = 1024 bytes, and pixel (x, y) starts at index (y*16 + x)*4, so pixel (1,
  // 2) starts at 132.
  std::array<std::uint8_t, kWidth * kHeight * 4> rgba{};
};

struct AppConfig {
  Identity identity;
  std::vector<WindowConfig> windows;
  PageSettings page;
  std::string frontend_folder = "../src";  // relative to the host's project folder
  Packaging packaging;
  // Each plugin's configuration as raw JSON under its key; std::map keeps the keys sorted and
  // unique.
  std::map<std::string, nlohmann::json> plugins;
  PackageInfo package;
  // All zero, so every pixel is fully transparent unless set.
  WindowIcon default_window_icon;
};

}  // namespace shell
