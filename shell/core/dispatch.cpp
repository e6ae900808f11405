#include "shell/core/dispatch.h"

#include "shell/core/access_check.h"

namespace shell {
namespace {

constexpr std::string_view plugin_prefix = "plugin:";

// Compares without an early exit, so the time taken says nothing about how much of a guessed key
// was right.
bool same_key(std::string_view expected, std::string_view given) {
  if (expected.size() != given.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    difference |= static_cast<unsigned char>(expected[i] ^ given[i]);
  }
  return difference == 0;
}

std::string not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

void dispatch_plugin_command(const DispatchTargets& targets, IncomingCall& incoming,
                             PluginCommand parts) {
  AccessRequest request{incoming.command, incoming.window, incoming.webview, incoming.origin};
  auto grants = check_access(*targets.tables, request);
  if (!grants) {
    incoming.respond(Reply::failure("Command " + incoming.command + " not allowed by ACL"));
    return;
  }
  Call call{std::string(parts.command), std::move(incoming.args), incoming.respond,
            scope_for(*targets.tables, parts.plugin, *grants)};
  if (targets.plugins) {
    for (const Plugin& plugin : *targets.plugins) {
      if (plugin.name == parts.plugin && plugin.handle && plugin.handle(call)) return;
    }
  }
  incoming.respond(Reply::failure(not_found(parts.command)));
}

void dispatch_app_command(const DispatchTargets& targets, IncomingCall& incoming) {
  // Application commands bring no permission manifest, so they are never checked.
  Call call{incoming.command, std::move(incoming.args), incoming.respond, {}};
  if (targets.app_handler && *targets.app_handler && (*targets.app_handler)(call)) return;
  incoming.respond(Reply::failure(not_found(incoming.command)));
}

}  // namespace

std::optional<PluginCommand> split_plugin_command(std::string_view name) {
  if (!name.starts_with(plugin_prefix)) return std::nullopt;
  std::string_view rest = name.substr(plugin_prefix.size());
  size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return PluginCommand{rest, {}};
  std::string_view command = rest.substr(bar + 1);
  return PluginCommand{rest.substr(0, bar), command.substr(0, command.find('|'))};
}

DispatchOutcome dispatch_call(const DispatchTargets& targets, IncomingCall incoming) {
  if (!same_key(targets.key, incoming.key)) return DispatchOutcome::dropped;
  if (auto parts = split_plugin_command(incoming.command)) {
    dispatch_plugin_command(targets, incoming, *parts);
  } else {
    dispatch_app_command(targets, incoming);
  }
  return DispatchOutcome::answered;
}

}  // namespace shell
