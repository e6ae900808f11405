/*
 * Routes one bridge call: the attached key must equal the launch key, then a name starting with
 * "plugin:" goes through the permission check to the plugin of that name, and any other name goes
 * to the application handler. When the key is right, the call is either claimed by a handler or
 * answered with a failure through its responder. The targets are only borrowed, and the tables
 * pointer is dereferenced for every plugin call. The file also turns the bridge script's JSON into
 * calls, turns replies back into JSON text, and decides whether a page address lies under the
 * local origin.
 */
#include "shell/core/dispatch.h"

#include "shell/core/access_check.h"
#include "shell/core/local_origin.h"

namespace shell {
namespace {

constexpr std::string_view plugin_prefix = "plugin:";

// Compares without an early exit, so the time taken says nothing about how much of a guessed key
// was right.
bool same_key(std::string_view expected, std::string_view given) {
  // A length mismatch returns at once, so timing can show only whether the length was right.
  if (expected.size() != given.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    // XOR is zero only for equal bytes, and OR-ing keeps any difference, so every byte is visited
    // whatever matched.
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
  // The grants found here are passed to scope_for under the plugin's own name, which builds the
  // scope the handler receives.
  auto grants = check_access(*targets.tables, request);
  if (!grants) {
    incoming.respond(Reply::failure("Command " + incoming.command + " not allowed by ACL"));
    return;
  }
  // Only the part after "|" becomes the command name, so a plugin handler sees "open_url" rather
  // than "plugin:opener|open_url".
  Call call{std::string(parts.command), std::move(incoming.args), incoming.respond,
            scope_for(*targets.tables, parts.plugin, *grants)};
  if (targets.plugins) {
    for (const Plugin& plugin : *targets.plugins) {
      // The first plugin with this name whose handler returns true owns the reply. A false return
      // lets later plugins of the same name try, and when none claims the call, "Command <name>
      // not found" is sent.
      if (plugin.name == parts.plugin && plugin.handle && plugin.handle(call)) return;
    }
  }
  incoming.respond(Reply::failure(not_found(parts.command)));
}

void dispatch_app_command(const DispatchTargets& targets, IncomingCall& incoming) {
  // Application commands bring no permission manifest, so they are never checked.
  Call call{incoming.command, std::move(incoming.args), incoming.respond, {}};
  // Both the pointer and the function it points to are tested, so a null pointer and an empty
  // handler both end in the not-found reply.
  if (targets.app_handler && *targets.app_handler && (*targets.app_handler)(call)) return;
  incoming.respond(Reply::failure(not_found(incoming.command)));
}

}  // namespace

std::optional<PluginCommand> split_plugin_command(std::string_view name) {
  if (!name.starts_with(plugin_prefix)) return std::nullopt;
  std::string_view rest = name.substr(plugin_prefix.size());
  // For example, "plugin:opener|open_url|x" gives plugin "opener" and command "open_url", because
  // a second "|" and all after it are dropped. "plugin:opener" with no "|" gives an empty command.
  size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return PluginCommand{rest, {}};
  std::string_view command = rest.substr(bar + 1);
  return PluginCommand{rest.substr(0, bar), command.substr(0, command.find('|'))};
}

DispatchOutcome dispatch_call(const DispatchTargets& targets, IncomingCall incoming) {
  // No reply is sent on this path, so the transport must not wait for one.
  if (!same_key(targets.key, incoming.key)) return DispatchOutcome::dropped;
  if (auto parts = split_plugin_command(incoming.command)) {
    dispatch_plugin_command(targets, incoming, *parts);
  } else {
    dispatch_app_command(targets, incoming);
  }
  return DispatchOutcome::answered;
}

PageOrigin page_origin_of(std::string_view address) {
  if (address.starts_with(local_origin)) {
    std::string_view after = address.substr(local_origin.size());
    // The character after the origin must end the host part. So local_origin + "/a" counts as
    // local, but local_origin + ".other" or local_origin + ":8080" does not.
    if (after.empty() || after[0] == '/' || after[0] == '?' || after[0] == '#') {
      return PageOrigin::local_page();
    }
  }
  return PageOrigin::remote_page(std::string(address));
}

std::optional<WireCall> parse_wire_call(std::string_view message) {
  // Exceptions are off, so bad JSON yields a discarded value, which is not an object and returns
  // nothing.
  auto parsed = nlohmann::json::parse(message, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  auto command = parsed.find("cmd");
  auto key = parsed.find("key");
  if (command == parsed.end() || !command->is_string() || key == parsed.end() ||
      !key->is_string()) {
    return std::nullopt;
  }
  // When neither "bytes" nor "args" is present, the arguments stay an empty JSON object.
  WireCall call{command->get<std::string>(), key->get<std::string>(), nlohmann::json::object()};
  // "bytes" wins when both keys are present. One element that is not an unsigned integer up to 255
  // rejects the whole message rather than being skipped.
  if (auto bytes = parsed.find("bytes"); bytes != parsed.end()) {
    if (!bytes->is_array()) return std::nullopt;
    std::vector<unsigned char> data;
    data.reserve(bytes->size());
    for (const auto& byte : *bytes) {
      if (!byte.is_number_unsigned() || byte.get<unsigned>() > 255) return std::nullopt;
      data.push_back(static_cast<unsigned char>(byte.get<unsigned>()));
    }
    call.args = std::move(data);
  } else if (auto args = parsed.find("args"); args != parsed.end()) {
    call.args = std::move(*args);
  }
  return call;
}

std::string wire_reply(const Reply& reply) {
  // The output is compact and not ASCII-escaped, and the replace handler turns invalid UTF-8 in
  // strings into U+FFFD instead of throwing.
  return nlohmann::json{{"ok", reply.ok}, {"value", reply.value}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace shell
