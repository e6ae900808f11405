// plugin:event|... : page listeners and events. The host delivers an event by calling the page
// API's dispatch function for every listener of that event name.

#include <algorithm>

#include "shell/gtk/commands_internal.h"

namespace shell::gtk {
namespace {

using nlohmann::json;

// g_ascii_isalnum accepts only ASCII, so any byte of a multi-byte UTF-8 character makes the name
// invalid.
bool valid_event_name(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return g_ascii_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

ArgResult<std::string> event_name(const ArgReader& args) {
  auto name = args.string("event");
  // When args.string fails, its own error is returned unchanged.
  if (name && !valid_event_name(*name)) {
    return {std::nullopt, "invalid event name `" + *name +
                              "`: only letters, digits and \"-\", \"/\", \":\", \"_\" are allowed"};
  }
  return name;
}

// A target is "Any", a label, or {"kind": ..., "label": ...}; it names this window or not.
bool targets_window(const json& target, const std::string& label) {
  // A null target reaches every window.
  if (target.is_null()) return true;
  if (target.is_string()) return target.get<std::string>() == label;
  if (!target.is_object()) return false;
  // An object without "kind" counts as Any; any other kind is decided by the label alone.
  std::string kind = target.value("kind", "Any");
  if (kind == "Any") return true;
  return target.value("label", "") == label;
}

CommandResult listen(CommandGroupState& state, const ArgReader& args) {
  auto event = event_name(args);
  if (!event) return error(event.error);
  auto handler = args.integer("handler");
  if (!handler) return error(handler.error);
  auto target = args.any("target");
  if (!target) return error(target.error);
  // The id is used up even when the target is another window; the caller then gets an id with no
  // listener behind it.
  std::int64_t id = state.next_id++;
  if (targets_window(*target, state.window.label)) state.listeners[id] = {*event, *handler};
  return value(id);
}

CommandResult unlisten(CommandGroupState& state, const ArgReader& args) {
  auto event = event_name(args);
  if (!event) return error(event.error);
  auto id = args.integer("eventId");
  if (!id) return error(id.error);
  // Erasing an unknown id succeeds silently, and the validated event name is not compared with the
  // listener's.
  state.listeners.erase(*id);
  return value(nullptr);
}

CommandResult emit(CommandGroupState& state, const ArgReader& args, bool to_target) {
  auto event = event_name(args);
  if (!event) return error(event.error);
  auto payload = args.any("payload");
  if (!payload) return error(payload.error);
  if (to_target) {
    auto target = args.any("target");
    if (!target) return error(target.error);
    // A target naming another window is not an error: the emit succeeds without delivering
    // anything.
    if (!targets_window(*target, state.window.label)) return value(nullptr);
  }
  deliver_event(state, *event, *payload);
  return value(nullptr);
}

}  // namespace

void deliver_event(CommandGroupState& state, const std::string& event, const json& payload) {
  for (const auto& [id, listener] : state.listeners) {
    if (listener.event != event) continue;
    json message = {{"event", event}, {"id", id}, {"payload", payload}};
    // The guard skips pages without the page API, and the replace handler keeps invalid UTF-8 in
    // the payload from throwing during dump.
    std::string script = "window.__SHELL__ && window.__SHELL__.event.dispatch(" +
                         std::to_string(listener.handler) + ", " +
                         message.dump(-1, ' ', false, json::error_handler_t::replace) + ")";
    // No callback is passed, so script errors and results go unobserved.
    webkit_web_view_evaluate_javascript(state.window.view, script.c_str(), -1, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

// Both emit commands deliver only to this window's listeners, through deliver_event.
Plugin event_commands(SharedState state) {
  std::map<std::string, Command> commands = {
      {"listen", listen},
      {"unlisten", unlisten},
      {"emit", [](CommandGroupState& s, const ArgReader& a) { return emit(s, a, false); }},
      {"emit_to", [](CommandGroupState& s, const ArgReader& a) { return emit(s, a, true); }},
  };
  return command_group("event", std::move(state), std::move(commands));
}

}  // namespace shell::gtk
