#pragma once
// The description of the application before it runs: the plugins in registration order, the one
// application command handler, the per-launch bridge key and the bridge script. The run step of a
// backend consumes it.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/core/call.h"
#include "shell/core/plugin.h"

namespace shell {

// Fills the whole buffer from the system's cryptographic random source; false when it cannot.
using RandomSource = std::function<bool(std::span<unsigned char>)>;

inline constexpr std::size_t bridge_key_bytes = 16;

class Builder {
 public:
  // Draws the bridge key from `random`; nothing when the random source fails.
  static std::optional<Builder> create(const RandomSource& random);

  void register_plugin(Plugin plugin);
  // Replaces the application command handler; there is only ever one.
  void set_command_handler(CommandHandler handler);
  void set_bridge_script(std::string script);
  // A function body the shell runs in the page before a window closes, and waits for (a bounded
  // time) when it returns a promise. Empty: windows close at once.
  void set_before_close_script(std::string script);

  const std::vector<Plugin>& plugins() const { return plugins_; }
  const CommandHandler& command_handler() const { return command_handler_; }
  const std::string& bridge_key() const { return bridge_key_; }
  const std::string& before_close_script() const { return before_close_script_; }

  // Every script that runs at the start of each document, in the order they must run: the bridge
  // script first (everything else may call through it), then the global page API scripts of the
  // configuration, then each plugin's scripts in registration order.
  std::vector<std::string> document_start_scripts(
      std::span<const std::string> global_api_scripts) const;

 private:
  explicit Builder(std::string bridge_key);

  std::vector<Plugin> plugins_;
  CommandHandler command_handler_;
  std::string bridge_key_;
  std::string bridge_script_;
  std::string before_close_script_;
};

}  // namespace shell
