/*
 * Decides whether a page may call a plugin command, then gathers the scope entries for an allowed
 * call. A command in the denied table is refused before any grant is looked at. Otherwise the
 * command's grants are filtered by local or remote origin, then by web view or window label, and
 * no matching grant means refusal. scope_for combines the plugin's global scope row with the
 * command-scope rows that the applying grants name. It keeps pointers into the tables, not copies.
 */
#include "shell/core/access_check.h"

#include <algorithm>

namespace shell {
namespace {

bool any_matches(const std::vector<Wildcard>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const Wildcard& pattern) { return pattern.matches(label); });
}

bool grant_applies(const Grant& grant, const AccessRequest& request) {
  // A grant for local pages never applies to a remote page, and the reverse holds too.
  if (grant.local != request.origin.local) return false;
  // A remote grant with no URL pattern applies to no remote page.
  if (!grant.local && !(grant.remote && grant.remote->matches(request.origin.url))) return false;
  // A match on either label is enough.
  return any_matches(grant.webviews, request.webview) || any_matches(grant.windows, request.window);
}

void append(CallScope& view, const ScopeEntries& entries) {
  // Only pointers are stored, so the CallScope is valid only while tables is alive and unchanged.
  for (const auto& entry : entries.allow) view.allow.push_back(&entry);
  for (const auto& entry : entries.deny) view.deny.push_back(&entry);
}

}  // namespace

std::optional<Grants> check_access(const PermissionTables& tables, const AccessRequest& request) {
  // A denied command is refused whatever the caller; origins and labels are not even looked at.
  if (tables.denied.find(request.command) != tables.denied.end()) return std::nullopt;
  auto found = tables.allowed.find(request.command);
  if (found == tables.allowed.end()) return std::nullopt;
  Grants applying;
  for (const Grant& grant : found->second) {
    if (grant_applies(grant, request)) applying.push_back(&grant);
  }
  // An empty list is turned into refusal, so a returned value always holds at least one grant.
  if (applying.empty()) return std::nullopt;
  return applying;
}

CallScope scope_for(const PermissionTables& tables, std::string_view plugin, const Grants& grants) {
  CallScope view;
  if (auto row = tables.global_scopes.find(plugin); row != tables.global_scopes.end()) {
    append(view, row->second);
  }
  for (const Grant* grant : grants) {
    // A grant without a scope adds nothing, and a scope name missing from command_scopes is
    // skipped.
    if (!grant->scope) continue;
    if (auto row = tables.command_scopes.find(*grant->scope); row != tables.command_scopes.end()) {
      append(view, row->second);
    }
  }
  return view;
}

}  // namespace shell
