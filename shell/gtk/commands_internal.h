#pragma once
// Shared pieces of the built-in command groups (one file per group).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "shell/core/app_context.h"
#include "shell/core/call_args.h"
#include "shell/core/plugin.h"
#include "shell/gtk/gtk_window.h"

namespace shell::gtk {

struct ImageResource;
struct MenuResource;

// State the groups of one window share; everything runs on the main thread.
struct CommandGroupState {
  AppWindow window;
  const AppContext* context;
  std::uint32_t next_id = 1;
  struct Listener {
    std::string event;
    std::int64_t handler;  // the page's handler id
  };
  std::map<std::int64_t, Listener> listeners;  // by event id
  std::map<std::int64_t, std::string> app_listeners;
  std::map<std::uint32_t, std::shared_ptr<ImageResource>> images;
  std::map<std::uint32_t, std::shared_ptr<MenuResource>> menus;
};

using SharedState = std::shared_ptr<CommandGroupState>;

// A command of a group: reads its arguments and answers with a JSON value or an error text.
using CommandResult = ArgResult<nlohmann::json>;
using Command = std::function<CommandResult(CommandGroupState&, const ArgReader&)>;

inline CommandResult value(nlohmann::json v) { return {std::move(v), {}}; }
inline CommandResult error(std::string text) { return {std::nullopt, std::move(text)}; }

// Calls the page's listeners of `event` with {event, id, payload}.
void deliver_event(CommandGroupState& state, const std::string& event,
                   const nlohmann::json& payload);

// A plugin answering the named commands synchronously on the main thread.
Plugin command_group(std::string name, SharedState state, std::map<std::string, Command> commands);

Plugin app_commands(SharedState state);
Plugin event_commands(SharedState state);
Plugin image_commands(SharedState state);
Plugin menu_commands(SharedState state);
Plugin path_commands(SharedState state);
Plugin resources_commands(SharedState state);
Plugin webview_commands(SharedState state);
Plugin window_commands(SharedState state);

}  // namespace shell::gtk
