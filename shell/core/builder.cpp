/*
 * Holds the application description that a backend's run step reads. create draws the per-launch
 * key from the random source, the setters replace single values and register_plugin appends.
 * document_start_scripts builds the page scripts from the current state each time it is called.
 */
#include "shell/core/builder.h"

#include <array>

#include "shell/core/z85.h"

namespace shell {

namespace {
// Default handler: it claims no call, so under the CommandHandler contract it sends no reply.
bool answers_no_command(Call&) { return false; }
}  // namespace

Builder::Builder(std::string bridge_key)
    : command_handler_(answers_no_command), bridge_key_(std::move(bridge_key)) {}

std::optional<Builder> Builder::create(const RandomSource& random) {
  std::array<unsigned char, bridge_key_bytes> key{};
  if (!random(key)) return std::nullopt;
  return Builder(z85_encode(key));
}

void Builder::register_plugin(Plugin plugin) { plugins_.push_back(std::move(plugin)); }

void Builder::set_command_handler(CommandHandler handler) {
  // An empty handler is swapped for the default, so command_handler() can always be called.
  command_handler_ = handler ? std::move(handler) : CommandHandler(answers_no_command);
}

void Builder::set_bridge_script(std::string script) { bridge_script_ = std::move(script); }

void Builder::set_before_close_script(std::string script) {
  before_close_script_ = std::move(script);
}

std::vector<std::string> Builder::document_start_scripts(
    std::span<const std::string> global_api_scripts) const {
  std::vector<std::string> scripts;
  if (!bridge_script_.empty()) scripts.push_back(bridge_script_);
  scripts.insert(scripts.end(), global_api_scripts.begin(), global_api_scripts.end());
  for (const Plugin& plugin : plugins_) {
    scripts.insert(scripts.end(), plugin.init_scripts.begin(), plugin.init_scripts.end());
  }
  return scripts;
}

}  // namespace shell
