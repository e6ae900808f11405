#pragma once
// Cross-origin rules: the page runs under its own origin, so every call it makes is cross-origin.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace notes {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

class CorsPolicy {
 public:
  explicit CorsPolicy(std::vector<std::string> allowed_origins);

  bool allows(std::string_view origin) const;

  // Headers for an ordinary response to a request with this Origin (empty for no or a foreign
  // origin). No credentials are ever allowed: the page sends a bearer token, not cookies.
  HeaderList response_headers(std::string_view origin) const;

  // Headers answering a preflight. An allowed origin gets the exact methods and headers the
  // service accepts, whatever the preflight asked for; the browser compares them itself.
  HeaderList preflight_headers(std::string_view origin) const;

 private:
  std::vector<std::string> allowed_origins_;
};

}  // namespace notes
