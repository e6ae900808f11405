#include "shell/gtk/run.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <variant>
#include <vector>

#include "shell/core/local_origin.h"
#include "shell/core/page_scripts.h"
#include "shell/gtk/data_folders.h"
#include "shell/gtk/gtk_close_request.h"
#include "shell/gtk/gtk_window.h"
#include "shell/gtk/webkit_context.h"
#include "shell/gtk/webkit_origin.h"

namespace shell::gtk {

namespace {

void quit_after_last_window(GtkWidget*, gpointer open_windows) {
  if (--*static_cast<int*>(open_windows) == 0) gtk_main_quit();
}

std::string display_error() {
  const char* display = g_getenv("DISPLAY");
  const char* wayland = g_getenv("WAYLAND_DISPLAY");
  if (!display && !wayland)
    return "cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY is set";
  return std::string("cannot open the display ") + (display ? display : wayland);
}

// The web views draw on the CPU (hardware acceleration is off), so GDK's OpenGL support goes
// unused. Left on, gtk_init probes GLX, which loads and sets up the system's GL driver (on a
// machine without a GPU, Mesa's software renderer): about a tenth of the start-up. It is turned off
// for gtk_init only, unless the user chose a GDK_GL setting, so that nothing we start inherits it.
// WebKit then warns that it turned hardware acceleration off, as the views' settings already do.
constexpr const char* kGlOffWarning =
    "Disabled hardware acceleration because GTK failed to initialize GL";

void drop_gl_off_warning(const gchar* domain, GLogLevelFlags level, const gchar* message,
                         gpointer) {
  if (g_str_has_prefix(message, kGlOffWarning)) return;
  g_log_default_handler(domain, level, message, nullptr);
}

bool init_gtk_without_gl() {
  const bool user_choice = g_getenv("GDK_GL") != nullptr;
  if (user_choice) return gtk_init_check(nullptr, nullptr);
  g_setenv("GDK_GL", "disable", TRUE);
  const bool opened = gtk_init_check(nullptr, nullptr);
  g_unsetenv("GDK_GL");
  g_log_set_handler(nullptr, G_LOG_LEVEL_WARNING, drop_gl_off_warning, nullptr);
  return opened;
}

}  // namespace

std::string run_application(Builder builder, AppContext context,
                            const std::vector<WebViewAttach>& attach) {
  if (!init_gtk_without_gl()) return display_error();

  const AppConfig& config = context.config;
  auto folders = prepare_data_folders(config.identity.identifier);
  if (auto* error = std::get_if<FolderError>(&folders)) return error->description;

  auto started = LocalOriginServer::start(*context.assets);
  if (auto* error = std::get_if<std::string>(&started)) return *error;
  std::unique_ptr<LocalOriginServer> origin = std::move(std::get<0>(started));

  // The bridge script carries this launch's key; the global page API scripts follow it.
  builder.set_bridge_script(bridge_script(builder.bridge_key()));
  std::vector<std::string> global_api_scripts;
  if (config.page.global_page_api) {
    global_api_scripts = {std::string(page_api_script()), std::string(opener_api_script())};
  }
  const std::vector<std::string> scripts = builder.document_start_scripts(global_api_scripts);

  // Windows that keep their data share one context, and with it one network process and profile.
  ObjectPtr<WebKitWebContext> persistent;
  ObjectPtr<WebKitWebContext> ephemeral;
  auto context_for = [&](bool incognito) {
    ObjectPtr<WebKitWebContext>& slot = incognito ? ephemeral : persistent;
    if (!slot) slot = create_web_context(std::get<DataFolders>(folders), incognito, *origin);
    return slot.get();
  };

  int open_windows = 0;
  for (const WindowConfig& window_config : config.windows) {
    if (!window_config.create) continue;
    AppWindow window = create_window(window_config, context_for(window_config.incognito),
                                     config.default_window_icon, scripts);
    for (const WebViewAttach& attach_to : attach) attach_to(window, builder, context);
    run_script_before_close(window, builder.before_close_script());
    ++open_windows;
    g_signal_connect(window.window, "destroy", G_CALLBACK(quit_after_last_window), &open_windows);
    show_window(window, window_config, start_page_url(window_config.url));
  }
  if (open_windows == 0) return "the configuration creates no window at start-up";

  gtk_main();
  // The last window is gone: the process ends here, from inside the run step.
  std::exit(0);
}

}  // namespace shell::gtk
