#pragma once
#include <string>

#include "shell/core/app_context.h"
#include "shell/core/builder.h"

namespace shell::gtk {

// Builds the application from `builder` and `context` and runs the event loop on the calling
// thread: opens every window the configuration creates at start-up, serves the local origin to
// them, and ends the process with code 0 once the last window is closed. Returns only when start-up
// fails, with the reason (no display, data folder, endpoint).
std::string run_application(Builder builder, AppContext context);

}  // namespace shell::gtk
