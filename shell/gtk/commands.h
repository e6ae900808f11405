#pragma once
// The shell's built-in command groups for one window: app, event, image, menu, path, resources,
// webview and window. Each group is a plugin named after its prefix ("plugin:window|...").

#include <memory>
#include <vector>

#include "shell/core/app_context.h"
#include "shell/core/plugin.h"
#include "shell/gtk/gtk_window.h"

namespace shell::gtk {

struct CommandGroupState;  // resources, event listeners: shared by the groups of one window

std::vector<Plugin> builtin_command_groups(const AppWindow& window, const AppContext& context);

}  // namespace shell::gtk
