#pragma once
// Maps one HTTP request to its response. No sockets here: the session reads a request, hands it
// to `handle_request` on a worker thread and writes back what it returns.

#include <boost/beast/http.hpp>
#include <cstdint>
#include <string>

#include "service/src/cors.h"
#include "service/src/passwords.h"
#include "service/src/settings.h"
#include "service/src/sign_in_limiter.h"
#include "service/src/storage/storage.h"
#include "service/src/token_cache.h"

namespace notes {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// What the service needs to answer requests; owned by the caller, shared by all workers.
struct Services {
  const Settings& settings;
  const CorsPolicy& cors;
  Storage& storage;
  PasswordHasher& hasher;
  SignInLimiter& limiter;
  TokenCache& tokens;
};

struct RequestContext {
  std::string client_address;
  std::int64_t now_millis = 0;
};

Response handle_request(const Request& request, const RequestContext& context, Services& services);

// Whether a request is cheap enough to answer on a network thread: a read (no commit to wait
// for, no password to hash) on a storage that reads without a network round trip. Saves two
// thread hand-offs per request.
bool answers_quickly(const Request& request, const Services& services);

// A JSON error answer for a request the session could not read whole (too large, malformed),
// with the same CORS headers as any other answer to that origin.
Response error_response(http::status status, const std::string& detail, std::string_view origin,
                        const CorsPolicy& cors);

}  // namespace notes
