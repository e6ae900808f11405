#pragma once
// The link opener's scope rules: which URLs and paths may be opened, and with which program.

#include <optional>
#include <string>
#include <string_view>

#include "shell/core/access_check.h"

namespace shell {

// Deny entries win over allow entries; with no matching allow entry the URL is refused. An entry
// matches when it has a `url` pattern over the whole URL and its `app` condition admits `with`.
bool open_url_allowed(const CallScope& scope, std::string_view url,
                      const std::optional<std::string>& with);

// The same rule over `path` entries, whose patterns use the glob syntax.
bool open_path_allowed(const CallScope& scope, std::string_view path,
                       const std::optional<std::string>& with);

std::string url_refusal(std::string_view url, const std::optional<std::string>& with);
std::string path_refusal(std::string_view path, const std::optional<std::string>& with);

}  // namespace shell
