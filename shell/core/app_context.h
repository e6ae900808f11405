#pragma once
// Everything the run step needs, generated at build time and made once at start-up.

#include "shell/core/asset_bundle.h"
#include "shell/core/config.h"
#include "shell/core/permissions.h"

namespace shell {

struct AppContext {
  AppConfig config;
  const AssetBundle* assets = nullptr;
  PermissionTables permissions;
};

}  // namespace shell
