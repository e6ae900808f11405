#include "shell/core/page_scripts.h"

namespace shell {
namespace scripts {
extern const std::string_view bridge;
extern const std::string_view page_api;
extern const std::string_view opener_api;
extern const std::string_view link_interception;
}  // namespace scripts

std::string bridge_script(std::string_view key) {
  // The key is Z85 text, which holds no quote or backslash, so it can stand in a string literal.
  constexpr std::string_view placeholder = "@BRIDGE_KEY@";
  std::string script(scripts::bridge);
  if (auto at = script.find(placeholder); at != std::string::npos) {
    script.replace(at, placeholder.size(), key);
  }
  return script;
}

std::string_view page_api_script() { return scripts::page_api; }
std::string_view opener_api_script() { return scripts::opener_api; }
std::string_view link_interception_script() { return scripts::link_interception; }

}  // namespace shell
