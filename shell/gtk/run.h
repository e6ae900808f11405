#pragma once
#include <functional>
#include <string>
#include <vector>

#include "shell/core/app_context.h"
#include "shell/core/builder.h"
#include "shell/gtk/gtk_window.h"

namespace shell::gtk {

// Backend parts that work on each window's web view (the command bridge transport) attach
// through these, after the view is created and before its first load.
using WebViewAttach = std::function<void(const AppWindow&, const Builder&, const AppContext&)>;

// Builds the application from `builder` and `context` and runs the event loop on the calling
// thread: opens every window the configuration creates at start-up, serves the local origin to
// them, and ends the process with code 0 once the last window is closed (a window asked to close
// first runs the builder's before-close script in its page). Returns only when start-up
// fails, with the reason (no display, data folder, endpoint).
std::string run_application(Builder builder, AppContext context,
                            const std::vector<WebViewAttach>& attach = {});

}  // namespace shell::gtk
