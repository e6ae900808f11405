#pragma once
// Answers the web view's requests for the local origin from the asset bundle.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/core/asset_bundle.h"

namespace shell {

struct HttpResponse {
  int status;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// url is the full request URL (e.g. "http://zavadavodeda.localhost/app.js?v=2"), origin the
// page's origin string ("http://zavadavodeda.localhost"). Unknown paths get index.html, so the
// page handles its own routes; 500 only when index.html itself is missing or undecodable.
HttpResponse serve_asset(std::string_view url, std::string_view origin, const AssetBundle& bundle);

// The file name a request URL asks for: query and fragment cut, one trailing "/" removed,
// percent-decoded, "index.html" for the root, leading "/" removed.
std::string requested_name(std::string_view url, std::string_view origin);

}  // namespace shell
