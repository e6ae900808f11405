#pragma once
// Whether a page may call a plugin command, and which scope entries apply to an allowed call.

#include <optional>
#include <string_view>
#include <vector>

#include "shell/core/call.h"
#include "shell/core/permissions.h"

namespace shell {

struct AccessRequest {
  std::string_view command;  // full name as called: "plugin:<group>|<command>"
  std::string_view window;
  std::string_view webview;
  const PageOrigin& origin;
};

using Grants = std::vector<const Grant*>;

// The grants that allow the call, or nothing when it is refused.
std::optional<Grants> check_access(const PermissionTables& tables, const AccessRequest& request);

// The plugin's global scope row plus the per-command scopes the grants refer to.
CallScope scope_for(const PermissionTables& tables, std::string_view plugin, const Grants& grants);

}  // namespace shell
