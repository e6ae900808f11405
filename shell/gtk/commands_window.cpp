// plugin:window|... : what a page may ask about its window (the granted commands only read state,
// apart from toggling maximised).

#include <cmath>

#include "shell/gtk/commands_internal.h"

namespace shell::gtk {
namespace {

using nlohmann::json;

// Commands address a window by an optional `label`; this shell has the calling window only.
std::optional<std::string> other_window(const CommandGroupState& state, const ArgReader& args) {
  // Returns error text when "label" cannot be read or names a window other than this one. No
  // label, or this window's label, gives nullopt.
  auto label = args.optional_string("label");
  if (!label) return label.error;
  if (*label && **label != state.window.label) return "window not found: " + **label;
  return std::nullopt;
}

// The window's integer scale factor; physical pixels are logical ones times this.
double scale_of(const CommandGroupState& state) {
  return gtk_widget_get_scale_factor(GTK_WIDGET(state.window.window));
}

// Positions and sizes go to the page in physical pixels, as the scale factor says.
json point(double x, double y, double scale) {
  // x 10 at scale 2 gives 20; lround rounds any fractional product to the nearest whole pixel.
  return {{"x", std::lround(x * scale)}, {"y", std::lround(y * scale)}};
}
json extent(double width, double height, double scale) {
  return {{"width", std::lround(width * scale)}, {"height", std::lround(height * scale)}};
}

// Describes a monitor, or null for none. Geometry and work area are scaled by that monitor's own
// factor, and a missing model gives a null name.
json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  GdkRectangle area, work;
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  const double scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model ? json(model) : json(nullptr)},
          {"size", extent(area.width, area.height, scale)},
          {"position", point(area.x, area.y, scale)},
          {"workArea",
           {{"position", point(work.x, work.y, scale)},
            {"size", extent(work.width, work.height, scale)}}},
          {"scaleFactor", scale}};
}

GdkWindowState gdk_state(const CommandGroupState& state) {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(state.window.window));
  // Before the window is realized it has no GdkWindow, so every state flag reads false.
  return window ? gdk_window_get_state(window) : GdkWindowState(0);
}

// A query command: checks the label, then answers from the window.
Command query(std::function<json(CommandGroupState&)> answer) {
  // The label is checked first, so a wrong label answers an error and `answer` is not run.
  return [answer = std::move(answer)](CommandGroupState& state, const ArgReader& args) {
    if (auto missing = other_window(state, args)) return error(*missing);
    return value(answer(state));
  };
}

// A query whose answer is a boolean.
Command flag(bool (*read)(CommandGroupState&)) {
  return query([read](CommandGroupState& state) { return json(read(state)); });
}

GtkWindow* gtk_of(CommandGroupState& state) { return state.window.window; }

// The first window configuration whose label matches this window's, or nullptr. Callers treat a
// missing configuration as allowing the button.
const WindowConfig* config_of(const CommandGroupState& state) {
  for (const WindowConfig& config : state.context->config.windows) {
    if (config.label == state.window.label) return &config;
  }
  return nullptr;
}

// Position of the client area on the screen; 0, 0 before the window is realized.
json inner_position(CommandGroupState& state) {
  int x = 0, y = 0;
  if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(gtk_of(state)))) {
    gdk_window_get_origin(window, &x, &y);
  }
  return point(x, y, scale_of(state));
}

// Frame extents include the decorations. Before realization only the size is known and the
// position stays 0, 0.
GdkRectangle frame_of(CommandGroupState& state) {
  GdkRectangle frame{0, 0, 0, 0};
  if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(gtk_of(state)))) {
    gdk_window_get_frame_extents(window, &frame);
  } else {
    gtk_window_get_size(gtk_of(state), &frame.width, &frame.height);
  }
  return frame;
}

json inner_size(CommandGroupState& state) {
  int width = 0, height = 0;
  // Size of the client area, without decorations.
  gtk_window_get_size(gtk_of(state), &width, &height);
  return extent(width, height, scale_of(state));
}

json theme(CommandGroupState&) {
  gboolean prefer_dark = FALSE;
  // g_autofree frees the name string that g_object_get returns.
  g_autofree char* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
               "gtk-theme-name", &name, nullptr);
  // Dark when the dark preference is set or the theme name ends in "-dark" (case-sensitive). So
  // "Name-dark" reads dark and "Name" reads light.
  const bool dark = prefer_dark || (name && g_str_has_suffix(name, "-dark"));
  return dark ? "dark" : "light";
}

json cursor_position(CommandGroupState& state) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(gtk_of(state)));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0, y = 0;
  // Position on the pointer's screen; 0, 0 without a pointer device.
  if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
  return point(x, y, scale_of(state));
}

json all_monitors(CommandGroupState& state) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(gtk_of(state)));
  json monitors = json::array();
  // Monitors are listed in GDK's order.
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
  }
  return monitors;
}

// Finds the monitor holding a point given in physical pixels. x 3000 at window scale 2 is logical
// 1500, and the cast truncates toward zero. Right and bottom edges are excluded, and a point on no
// monitor answers null.
CommandResult monitor_from_point(CommandGroupState& state, const ArgReader& args) {
  if (auto missing = other_window(state, args)) return error(*missing);
  auto x = args.number("x");
  if (!x) return error(x.error);
  auto y = args.number("y");
  if (!y) return error(y.error);
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(gtk_of(state)));
  const double scale = scale_of(state);
  // The point is in physical pixels; GDK looks monitors up in logical ones.
  int lx = static_cast<int>(*x / scale), ly = static_cast<int>(*y / scale);
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    if (lx >= area.x && ly >= area.y && lx < area.x + area.width && ly < area.y + area.height) {
      return value(monitor_json(monitor));
    }
  }
  return value(nullptr);
}

}  // namespace

Plugin window_commands(SharedState state) {
  std::map<std::string, Command> commands = {
      {"get_all_windows",
       [](CommandGroupState& s, const ArgReader&) { return value(json::array({s.window.label})); }},
      {"title", query([](CommandGroupState& s) { return json(gtk_window_get_title(gtk_of(s))); })},
      {"scale_factor", query([](CommandGroupState& s) { return json(scale_of(s)); })},
      {"inner_position", query(inner_position)},
      {"outer_position", query([](CommandGroupState& s) {
         // The frame position includes decorations, unlike inner_position.
         GdkRectangle frame = frame_of(s);
         return point(frame.x, frame.y, scale_of(s));
       })},
      {"inner_size", query(inner_size)},
      {"outer_size", query([](CommandGroupState& s) {
         GdkRectangle frame = frame_of(s);
         return extent(frame.width, frame.height, scale_of(s));
       })},
      {"is_fullscreen",
       flag([](CommandGroupState& s) { return bool(gdk_state(s) & GDK_WINDOW_STATE_FULLSCREEN); })},
      {"is_minimized",
       flag([](CommandGroupState& s) { return bool(gdk_state(s) & GDK_WINDOW_STATE_ICONIFIED); })},
      {"is_maximized",
       flag([](CommandGroupState& s) { return bool(gtk_window_is_maximized(gtk_of(s))); })},
      {"is_focused",
       flag([](CommandGroupState& s) { return bool(gtk_window_is_active(gtk_of(s))); })},
      {"is_decorated",
       flag([](CommandGroupState& s) { return bool(gtk_window_get_decorated(gtk_of(s))); })},
      {"is_resizable",
       flag([](CommandGroupState& s) { return bool(gtk_window_get_resizable(gtk_of(s))); })},
      // GTK 3 has no separate switches for these buttons: they follow resizing and the
      // configuration.
      {"is_maximizable", flag([](CommandGroupState& s) {
         // Maximizable only when resizable and, if a configuration exists, when it allows
         // maximizing.
         const WindowConfig* config = config_of(s);
         return gtk_window_get_resizable(gtk_of(s)) && (!config || config->maximizable);
       })},
      {"is_minimizable", flag([](CommandGroupState& s) {
         const WindowConfig* config = config_of(s);
         return !config || config->minimizable;
       })},
      {"is_closable",
       flag([](CommandGroupState& s) { return bool(gtk_window_get_deletable(gtk_of(s))); })},
      {"is_visible", flag([](CommandGroupState& s) {
         return bool(gtk_widget_get_visible(GTK_WIDGET(gtk_of(s))));
       })},
      {"is_enabled", flag([](CommandGroupState& s) {
         return bool(gtk_widget_get_sensitive(GTK_WIDGET(gtk_of(s))));
       })},
      {"is_always_on_top",
       flag([](CommandGroupState& s) { return bool(gdk_state(s) & GDK_WINDOW_STATE_ABOVE); })},
      {"current_monitor", query([](CommandGroupState& s) {
         GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(gtk_of(s)));
         GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(gtk_of(s)));
         // null before the window is realized.
         return window ? monitor_json(gdk_display_get_monitor_at_window(display, window))
                       : json(nullptr);
       })},
      {"primary_monitor", query([](CommandGroupState& s) {
         GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(gtk_of(s)));
         GdkMonitor* primary = gdk_display_get_primary_monitor(display);
         // X servers without RandR primary output (Xvfb) name none; the first one stands in.
         if (!primary && gdk_display_get_n_monitors(display) > 0) {
           primary = gdk_display_get_monitor(display, 0);
         }
         return monitor_json(primary);
       })},
      {"available_monitors", query(all_monitors)},
      {"monitor_from_point", monitor_from_point},
      {"cursor_position", query(cursor_position)},
      {"theme", query(theme)},
      {"internal_toggle_maximize", query([](CommandGroupState& s) {
         // Non-resizable windows are left alone; the answer is null either way.
         if (gtk_window_get_resizable(gtk_of(s))) {
           if (gtk_window_is_maximized(gtk_of(s))) {
             gtk_window_unmaximize(gtk_of(s));
           } else {
             gtk_window_maximize(gtk_of(s));
           }
         }
         return json(nullptr);
       })},
  };
  return command_group("window", std::move(state), std::move(commands));
}

}  // namespace shell::gtk
