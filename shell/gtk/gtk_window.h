#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "shell/core/config.h"

namespace shell::gtk {

// A window with its web view. GTK owns both (the toplevel lives until it is destroyed); transports
// that need the view, such as the command bridge, attach through these pointers before the first
// page loads.
struct AppWindow {
  GtkWindow* window;
  WebKitWebView* view;
  WebKitUserContentManager* content;
  std::string label;  // the window's label from the configuration
};

// Creates the window `config` describes, hidden and with nothing loaded. `document_start_scripts`
// run in this order at the start of every top-level document, before the page's own scripts.
AppWindow create_window(const WindowConfig& config, WebKitWebContext* context,
                        const WindowIcon& icon,
                        const std::vector<std::string>& document_start_scripts);

// Shows the window as configured (visible, focused) and loads `url` into its view.
void show_window(const AppWindow& window, const WindowConfig& config, const std::string& url);

}  // namespace shell::gtk
