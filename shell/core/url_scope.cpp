/*
 * Decides whether a URL or path may be opened under a CallScope. open_url_allowed and
 * open_path_allowed hand a pattern test to scope_allows. It runs every deny entry, then every
 * allow entry, through entry_matches. An entry hits when its pattern member is a matching string
 * and program_admitted accepts the requested program. The refusal helpers build the corresponding
 * error text.
 */
#include "shell/core/url_scope.h"

#include <algorithm>

namespace shell {
namespace {

// `app` absent or null: the call must name no program; true: any or none; false: never;
// a string: exactly that program.
bool program_admitted(const nlohmann::json& entry, const std::optional<std::string>& with) {
  auto app = entry.find("app");
  if (app == entry.end() || app->is_null()) return !with.has_value();
  if (app->is_boolean()) return app->get<bool>();
  if (app->is_string()) return with.has_value() && *with == app->get_ref<const std::string&>();
  // Any other type of "app", such as a number, admits nothing.
  return false;
}

template <typename Matches>
bool entry_matches(const nlohmann::json& entry, const char* member, const Matches& matches,
                   const std::optional<std::string>& with) {
  // A bare string or any other non-object entry never matches.
  if (!entry.is_object()) return false;
  auto pattern = entry.find(member);
  if (pattern == entry.end() || !pattern->is_string()) return false;
  return matches(pattern->get_ref<const std::string&>()) && program_admitted(entry, with);
}

template <typename Matches>
bool scope_allows(const CallScope& scope, const char* member, const Matches& matches,
                  const std::optional<std::string>& with) {
  auto hit = [&](const nlohmann::json* entry) {
    return entry_matches(*entry, member, matches, with);
  };
  // A deny entry obeys the same program condition, so one without "app" blocks only calls that
  // name no program.
  if (std::any_of(scope.deny.begin(), scope.deny.end(), hit)) return false;
  return std::any_of(scope.allow.begin(), scope.allow.end(), hit);
}

std::string refusal(std::string_view what, std::string_view target,
                    const std::optional<std::string>& with) {
  std::string text = "Not allowed to open ";
  text.append(what).append(" ").append(target);
  if (with) text.append(" with ").append(*with);
  return text;
}

}  // namespace

bool open_url_allowed(const CallScope& scope, std::string_view url,
                      const std::optional<std::string>& with) {
  auto matches = [&](const std::string& pattern) {
    // The pattern is parsed again on each call.
    return Wildcard::parse_url(pattern).matches(url);
  };
  return scope_allows(scope, "url", matches, with);
}

bool open_path_allowed(const CallScope& scope, std::string_view path,
                       const std::optional<std::string>& with) {
  auto matches = [&](const std::string& pattern) {
    auto glob = Wildcard::parse_glob(pattern);
    // A pattern that fails to parse as a glob never matches, in allow and deny lists alike.
    return glob && glob->matches(path);
  };
  return scope_allows(scope, "path", matches, with);
}

std::string url_refusal(std::string_view url, const std::optional<std::string>& with) {
  return refusal("url", url, with);
}

std::string path_refusal(std::string_view path, const std::optional<std::string>& with) {
  return refusal("path", path, with);
}

}  // namespace shell
