// plugin:app|... : the application's identity from the configuration, and app-level listeners.

#include "shell/gtk/commands_internal.h"

namespace shell::gtk {
namespace {

using nlohmann::json;

// The version of this shell (the platform layer), not of the application it runs.
constexpr const char* shell_version = "0.1.0";

CommandResult register_listener(CommandGroupState& state, const ArgReader& args) {
  auto event = args.string("event");
  if (!event) return error(event.error);
  auto handler = args.integer("handler");
  if (!handler) return error(handler.error);
  state.app_listeners[*handler] = *event;
  return value(nullptr);
}

CommandResult remove_listener(CommandGroupState& state, const ArgReader& args) {
  auto handler = args.integer("handler");
  if (!handler) return error(handler.error);
  if (state.app_listeners.erase(*handler) == 0) return error("no listener with this handler");
  return value(nullptr);
}

}  // namespace

Plugin app_commands(SharedState state) {
  std::map<std::string, Command> commands = {
      {"name", [](CommandGroupState& s,
                  const ArgReader&) { return value(s.context->config.identity.product_name); }},
      {"version", [](CommandGroupState& s,
                     const ArgReader&) { return value(s.context->config.identity.version); }},
      {"identifier", [](CommandGroupState& s,
                        const ArgReader&) { return value(s.context->config.identity.identifier); }},
      {"shell_version", [](CommandGroupState&, const ArgReader&) { return value(shell_version); }},
      // Run from the build tree, not from an installed package.
      {"bundle_type", [](CommandGroupState&, const ArgReader&) { return value(nullptr); }},
      {"register_listener", register_listener},
      {"remove_listener", remove_listener},
  };
  return command_group("app", std::move(state), std::move(commands));
}

}  // namespace shell::gtk
