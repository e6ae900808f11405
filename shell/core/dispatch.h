#pragma once
// The command bridge's dispatch: key check, form, permission check, then the plugin or the
// application's command handler. Pure: the transport supplies the call and delivers the reply.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/call.h"
#include "shell/core/permissions.h"
#include "shell/core/plugin.h"

namespace shell {

// One call as the transport received it.
struct IncomingCall {
  std::string command;  // full name as called
  CallArgs args;
  std::string key;  // the bridge key the caller attached
  PageOrigin origin;
  std::string window;   // label of the calling window
  std::string webview;  // label of the calling web view
  Responder respond;
};

// Everything a call can reach; all of it outlives the calls.
struct DispatchTargets {
  std::string_view key;
  const PermissionTables* tables = nullptr;
  const std::vector<Plugin>* plugins = nullptr;
  const CommandHandler* app_handler = nullptr;  // null: no application command is handled
};

enum class DispatchOutcome {
  dropped,   // wrong key: no reply will ever come; the transport logs one line
  answered,  // exactly one reply has been or will be sent
};

// A plugin command name split into its parts ("plugin:" + plugin + "|" + command).
struct PluginCommand {
  std::string_view plugin;
  std::string_view command;
};
std::optional<PluginCommand> split_plugin_command(std::string_view name);

DispatchOutcome dispatch_call(const DispatchTargets& targets, IncomingCall incoming);

// Local when the page's address is under the local origin (same scheme, host and port).
PageOrigin page_origin_of(std::string_view address);

// A call as the bridge script sends it: {"cmd": text, "key": text, "args": JSON} or
// {"cmd", "key", "bytes": [0..255, ...]}. Nothing when the message has another shape.
struct WireCall {
  std::string command;
  std::string key;
  CallArgs args;
};
std::optional<WireCall> parse_wire_call(std::string_view message);

// The reply as the bridge script reads it: {"ok": bool, "value": JSON}.
std::string wire_reply(const Reply& reply);

}  // namespace shell
