// URL scope matching against a plain reference matcher, and the opener's default URLs against
// their meaning (a prefix test on four schemes). Input: pattern, "\n", URL.

#include <cstdlib>
#include <string>
#include <vector>

#include "shell/core/url_scope.h"

namespace {

// Dynamic programming over (pattern position, text position): the obvious definition of "*".
bool reference_match(const std::string& pattern, const std::string& text) {
  std::vector<std::vector<char>> fits(pattern.size() + 1, std::vector<char>(text.size() + 1, 0));
  fits[pattern.size()][text.size()] = 1;
  for (size_t p = pattern.size(); p-- > 0;) {
    for (size_t t = text.size() + 1; t-- > 0;) {
      if (pattern[p] == '*') {
        fits[p][t] = fits[p + 1][t] || (t < text.size() && fits[p][t + 1]);
      } else {
        fits[p][t] = t < text.size() && pattern[p] == text[t] && fits[p + 1][t + 1];
      }
    }
  }
  return fits[0][0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048) return 0;  // the reference is quadratic in memory
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\n');
  std::string pattern = input.substr(0, split);
  std::string url = split == std::string::npos ? "" : input.substr(split + 1);

  if (shell::Wildcard::parse_url(pattern).matches(url) != reference_match(pattern, url)) {
    std::abort();
  }

  static const shell::PermissionTables tables = shell::make_permission_tables();
  shell::CallScope scope = shell::scope_for(tables, "opener", {});
  bool expected = false;
  for (const char* scheme : {"mailto:", "tel:", "http://", "https://"}) {
    expected = expected || url.starts_with(scheme);
  }
  if (shell::open_url_allowed(scope, url, std::nullopt) != expected) std::abort();
  if (shell::open_url_allowed(scope, url, pattern)) std::abort();  // no program is admitted
  if (auto glob = shell::Wildcard::parse_glob(pattern)) glob->matches(url);
  return 0;
}
