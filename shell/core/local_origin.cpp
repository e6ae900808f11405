/*
 * Works out the first address the window loads: a configured start page with a valid URL scheme is
 * used as it is, and anything else is joined under the local origin's root.
 */
#include "shell/core/local_origin.h"

#include <algorithm>

namespace shell {

namespace {

bool has_scheme(std::string_view url) {
  auto colon = url.find(':');
  // A scheme needs at least one character before the first ':', starting with a letter. So "1x:y"
  // and ":y" count as relative paths.
  if (colon == std::string_view::npos || colon == 0) return false;
  auto scheme = url.substr(0, colon);
  auto is_scheme_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
  };
  return std::all_of(scheme.begin(), scheme.end(), is_scheme_char) &&
         ((scheme[0] >= 'a' && scheme[0] <= 'z') || (scheme[0] >= 'A' && scheme[0] <= 'Z'));
}

}  // namespace

std::string start_page_url(std::string_view configured_url) {
  if (has_scheme(configured_url)) return std::string(configured_url);
  while (!configured_url.empty() && configured_url.front() == '/') configured_url.remove_prefix(1);
  std::string url(local_origin);
  url += '/';
  // The leading slashes were stripped above, so "/index.html" also gives local_origin + "/", and
  // "/docs/a.html" gives local_origin + "/docs/a.html".
  if (configured_url != "index.html") url += configured_url;
  return url;
}

}  // namespace shell
