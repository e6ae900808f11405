/*
 * Builds a toplevel GTK window holding a WebKit web view from one window configuration, then loads
 * a URL into it and shows it. create_window applies the window manager settings and icon, and
 * builds the view's settings and user content manager behind owning pointers that drop their
 * references once the view holds its own. It returns raw pointers that stay valid while GTK keeps
 * the window. show_window comes after create_window: it starts the load before showing, and a
 * window configured as invisible stays hidden with its page loading.
 */
#include "shell/gtk/gtk_window.h"

#include "shell/gtk/glib_ptr.h"

namespace shell::gtk {

namespace {

#ifdef ZAV_DEVELOPER_TOOLS
constexpr bool developer_tools_by_default = true;
#else
constexpr bool developer_tools_by_default = false;
#endif

ObjectPtr<WebKitSettings> web_view_settings(const WindowConfig& config) {
  ObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_javascript(settings.get(), !config.javascript_disabled);
  // An explicit devtools value in the configuration wins; otherwise the build-time default above
  // applies.
  webkit_settings_set_enable_developer_extras(settings.get(),
                                              config.devtools.value_or(developer_tools_by_default));
  // Software rendering: nothing a notes page shows needs the GPU, and it keeps the GPU process and
  // its buffers out of the footprint.
  webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // Without a configured user agent, WebKit's own user agent stays in place.
  if (config.user_agent) webkit_settings_set_user_agent(settings.get(), config.user_agent->c_str());
  return settings;
}

ObjectPtr<WebKitUserContentManager> content_with_scripts(const std::vector<std::string>& scripts) {
  ObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  // Scripts are added in list order, which is the order they run in at document start.
  for (const std::string& source : scripts) {
    // Top frame only: these scripts carry the bridge key, which no embedded frame may read.
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    // The manager keeps its own reference after add_script, so this one is dropped at once.
    webkit_user_script_unref(script);
  }
  return content;
}

void set_icon(GtkWindow* window, const WindowIcon& icon) {
  // The bytes wrap icon.rgba without copying; rows are kWidth * 4 bytes of 8-bit RGBA with alpha,
  // so a 32-pixel-wide icon has 128-byte rows.
  GBytes* pixels = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
  ObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8,
                                                        WindowIcon::kWidth, WindowIcon::kHeight,
                                                        WindowIcon::kWidth * 4));
  // The pixbuf holds its own reference to the bytes, so this one can go.
  g_bytes_unref(pixels);
  gtk_window_set_icon(window, pixbuf.get());
}

void apply_size_limits(GtkWindow* window, const WindowConfig& config) {
  GdkGeometry hints{};
  int mask = 0;
  // One bound of a pair is enough to set the hint: a missing minimum becomes 0 and a missing
  // maximum G_MAXSHORT, so max_width 800 alone gives a maximum of 800 by 32767.
  if (config.min_width || config.min_height) {
    hints.min_width = static_cast<int>(config.min_width.value_or(0));
    hints.min_height = static_cast<int>(config.min_height.value_or(0));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_width || config.max_height) {
    hints.max_width = static_cast<int>(config.max_width.value_or(G_MAXSHORT));
    hints.max_height = static_cast<int>(config.max_height.value_or(G_MAXSHORT));
    mask |= GDK_HINT_MAX_SIZE;
  }
  // With no limits configured, no geometry hints are set at all.
  if (mask) gtk_window_set_geometry_hints(window, nullptr, &hints, GdkWindowHints(mask));
}

void apply_window_settings(GtkWindow* window, const WindowConfig& config) {
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(config.width),
                              static_cast<int>(config.height));
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_deletable(window, config.closable);
  gtk_window_set_accept_focus(window, config.focusable);
  gtk_window_set_focus_on_map(window, config.focus);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_keep_below(window, config.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  // skip_taskbar also keeps the window out of pagers.
  gtk_window_set_skip_pager_hint(window, config.skip_taskbar);
  // Not centred unless asked: with no position set, the window manager places the window.
  gtk_window_set_position(window, config.center ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
  // Only a complete x and y pair moves the window; a single coordinate is ignored.
  if (config.x && config.y) {
    gtk_window_move(window, static_cast<int>(*config.x), static_cast<int>(*config.y));
  }
  apply_size_limits(window, config);
  if (config.visible_on_all_workspaces) gtk_window_stick(window);
  if (config.maximized) gtk_window_maximize(window);
  if (config.fullscreen) gtk_window_fullscreen(window);
}

}  // namespace

AppWindow create_window(const WindowConfig& config, WebKitWebContext* context,
                        const WindowIcon& icon,
                        const std::vector<std::string>& document_start_scripts) {
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  apply_window_settings(window, config);
  set_icon(window, icon);

  ObjectPtr<WebKitSettings> settings = web_view_settings(config);
  ObjectPtr<WebKitUserContentManager> content = content_with_scripts(document_start_scripts);
  // WebKitGTK binds no zoom shortcuts of its own, so with zoom hotkeys off there is nothing to
  // switch off.
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
                                   settings.get(), "user-content-manager", content.get(), nullptr));
  if (config.background_color) {
    const Color& color = *config.background_color;
    // The configuration gives channels from 0 to 255 and GDK expects 0 to 1, so red 255 becomes
    // 1.0 and alpha 128 about 0.502.
    GdkRGBA rgba{color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0};
    webkit_web_view_set_background_color(view, &rgba);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // Only the view is shown here; the window itself stays hidden until show_window.
  gtk_widget_show(GTK_WIDGET(view));
  // The content pointer stays valid through the view's reference after the local owner drops its
  // own on return.
  return AppWindow{window, view, content.get(), config.label};
}

void show_window(const AppWindow& window, const WindowConfig& config, const std::string& url) {
  // The page starts loading even when the window is configured to stay invisible.
  webkit_web_view_load_uri(window.view, url.c_str());
  if (!config.visible) return;
  if (config.focus) {
    // Presenting raises and focuses the window; the plain show below leaves focus to the window
    // manager.
    gtk_window_present(window.window);
  } else {
    gtk_widget_show(GTK_WIDGET(window.window));
  }
}

}  // namespace shell::gtk
