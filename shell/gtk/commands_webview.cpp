// plugin:webview|... : the window's one web view.

#include <cmath>

#include "shell/gtk/commands_internal.h"

namespace shell::gtk {
namespace {

using nlohmann::json;

// GTK's integer scale factor of the view. Multiplying logical pixels by it gives physical ones, so
// 640 at scale 2 is 1280.
double scale_of(const CommandGroupState& state) {
  return gtk_widget_get_scale_factor(GTK_WIDGET(state.window.view));
}

// Fails unless developer extras are enabled. Otherwise it closes the inspector if it is attached
// or has a web view of its own, and shows it if not.
CommandResult toggle_devtools(CommandGroupState& state, const ArgReader&) {
  WebKitSettings* settings = webkit_web_view_get_settings(state.window.view);
  if (!webkit_settings_get_enable_developer_extras(settings)) {
    return error("developer tools are not enabled in this build");
  }
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(state.window.view);
  if (webkit_web_inspector_is_attached(inspector) || webkit_web_inspector_get_web_view(inspector)) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
  return value(nullptr);
}

}  // namespace

Plugin webview_commands(SharedState state) {
  std::map<std::string, Command> commands = {
      {"get_all_webviews",
       [](CommandGroupState& s, const ArgReader&) {
         // A single entry, since the view's label is the window's label.
         return value(json::array({{{"label", s.window.label}, {"windowLabel", s.window.label}}}));
       }},
      {"webview_position",
       [](CommandGroupState& s, const ArgReader&) {
         int x = 0, y = 0;
         // Offset of the view's top-left corner within the window. x and y stay 0 if the
         // coordinates cannot be translated.
         gtk_widget_translate_coordinates(GTK_WIDGET(s.window.view), GTK_WIDGET(s.window.window), 0,
                                          0, &x, &y);
         const double scale = scale_of(s);
         return value({{"x", std::lround(x * scale)}, {"y", std::lround(y * scale)}});
       }},
      {"webview_size",
       [](CommandGroupState& s, const ArgReader&) {
         GtkAllocation area;
         // The allocation is in logical pixels.
         gtk_widget_get_allocation(GTK_WIDGET(s.window.view), &area);
         const double scale = scale_of(s);
         return value({{"width", std::lround(area.width * scale)},
                       {"height", std::lround(area.height * scale)}});
       }},
      {"internal_toggle_devtools", toggle_devtools},
  };
  return command_group("webview", std::move(state), std::move(commands));
}

}  // namespace shell::gtk
