#pragma once
// The command bridge transport on WebKitGTK: a script message handler with reply. Each message is
// one call; its promise settles with the reply, or never when the call is dropped.

#include "shell/core/app_context.h"
#include "shell/core/builder.h"
#include "shell/gtk/gtk_window.h"

namespace shell::gtk {

// Registers the bridge channel on the window's web view, dispatching to the builder's plugins and
// command handler and to the shell's built-in command groups. `builder` and `context` must outlive
// the window (the run step keeps both until the process ends).
void attach_bridge(const AppWindow& window, const Builder& builder, const AppContext& context);

}  // namespace shell::gtk
