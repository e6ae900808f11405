#pragma once
// The page permissions resolved from the application's capability: which plugin commands a page
// may call, and the scope entries that plugins read. Built once with the application context and
// read-only afterwards.

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/wildcard.h"

namespace shell {

// Where the calling page is: under the local origin, or anywhere else (with its address).
struct PageOrigin {
  bool local = true;
  std::string url;

  static PageOrigin local_page() { return {true, {}}; }
  static PageOrigin remote_page(std::string address) { return {false, std::move(address)}; }
};

struct Grant {
  bool local = true;                 // fits pages of the local origin; otherwise a remote grant
  std::optional<Wildcard> remote;    // the URL pattern of a remote grant
  std::vector<Wildcard> windows;     // window label patterns
  std::vector<Wildcard> webviews;    // web view label patterns
  std::optional<std::string> scope;  // key into PermissionTables::command_scopes
};

struct ScopeEntries {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// Catalogue entries are reference data carried in the context; the access check never reads them.
struct CataloguePermission {
  std::string_view name;
  std::string_view command;  // empty for a permission that only carries scope entries
  bool allows = true;
};

struct CatalogueFamily {
  std::string_view name;
  std::vector<std::string_view> default_set;
  std::vector<CataloguePermission> permissions;
};

using GrantTable = std::map<std::string, std::vector<Grant>, std::less<>>;

struct PermissionTables {
  GrantTable allowed;
  GrantTable denied;
  std::map<std::string, ScopeEntries, std::less<>> command_scopes;
  std::map<std::string, ScopeEntries, std::less<>> global_scopes;  // by plugin name
  std::vector<CatalogueFamily> catalogue;
};

}  // namespace shell

namespace shell {

// The application's tables, generated at build time from its capability (library
// `permission_tables`). Throws only if a generated label pattern failed to parse.
PermissionTables make_permission_tables();

}  // namespace shell
