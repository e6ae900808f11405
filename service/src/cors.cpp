/*
 * Decides CORS headers by matching a request's Origin exactly against the list given at
 * construction. Both header builders go through allows and echo the origin back only on a match,
 * never a wildcard.
 */
#include "service/src/cors.h"

#include <algorithm>

namespace notes {

CorsPolicy::CorsPolicy(std::vector<std::string> allowed_origins)
    : allowed_origins_(std::move(allowed_origins)) {}

bool CorsPolicy::allows(std::string_view origin) const {
  // Exact, case-sensitive comparison by linear scan; the list is only read after construction.
  return std::find(allowed_origins_.begin(), allowed_origins_.end(), origin) !=
         allowed_origins_.end();
}

HeaderList CorsPolicy::response_headers(std::string_view origin) const {
  // Vary even when refusing, so a shared cache never hands one origin's answer to another.
  HeaderList headers = {{"Vary", "Origin"}};
  if (allows(origin)) headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
  return headers;
}

HeaderList CorsPolicy::preflight_headers(std::string_view origin) const {
  HeaderList headers = {{"Vary",
                         "Origin, Access-Control-Request-Method, "
                         "Access-Control-Request-Headers"}};
  if (!allows(origin)) return headers;
  headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
  headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE");
  headers.emplace_back("Access-Control-Allow-Headers", "Authorization, Content-Type");
  // Browsers may reuse this preflight answer for 600 seconds.
  headers.emplace_back("Access-Control-Max-Age", "600");
  return headers;
}

}  // namespace notes
