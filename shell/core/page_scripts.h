#pragma once
// The shell's document-start scripts, compiled in from shell/scripts/.

#include <string>
#include <string_view>

namespace shell {

// The bridge script carrying this launch's key.
std::string bridge_script(std::string_view key);
// Defines the global page API object (`window.__SHELL__`).
std::string_view page_api_script();
// Adds the link opener's functions to the global page API object.
std::string_view opener_api_script();
// Hands clicks on links that ask for a new window to the link opener.
std::string_view link_interception_script();

// Name of the script message handler the bridge script posts to.
inline constexpr const char* bridge_channel = "shellBridge";

}  // namespace shell
