/*
 * Wraps command tables into plugins and assembles one window's built-in groups, all sharing a
 * single CommandGroupState.
 */
#include "shell/gtk/commands.h"

#include "shell/gtk/commands_internal.h"

namespace shell::gtk {

Plugin command_group(std::string name, SharedState state, std::map<std::string, Command> commands) {
  Plugin plugin;
  plugin.name = std::move(name);
  plugin.handle = [state, commands = std::move(commands)](Call& call) {
    auto command = commands.find(call.command);
    // Returning false tells the caller this group has no such command; a found command always
    // responds and returns true.
    if (command == commands.end()) return false;
    CommandResult result = command->second(*state, ArgReader(call.command, call.args));
    call.respond(result ? Reply::success(*result) : Reply::failure(result.error));
    return true;
  };
  return plugin;
}

std::vector<Plugin> builtin_command_groups(const AppWindow& window, const AppContext& context) {
  auto state = std::make_shared<CommandGroupState>();
  state->window = window;
  // Only the address of context is kept, so it must outlive every returned plugin.
  state->context = &context;
  return {app_commands(state),     event_commands(state), image_commands(state),
          menu_commands(state),    path_commands(state),  resources_commands(state),
          webview_commands(state), window_commands(state)};
}

}  // namespace shell::gtk
