#pragma once
// Maps one HTTP request to its response. No sockets here: the session reads a request, hands it
// to `handle_request` on a worker thread and writes back what it returns.

#include <boost/beast/http.hpp>
#include <cstdint>
#include <functional>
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

using Respond = std::function<void(Response)>;

// Answers a request by calling `respond` once. A note write on a storage that queues its writes
// is answered later, from the storage's writer thread, once it is committed; every other request
// before this function returns.
void handle_request(const Request& request, const RequestContext& context, Services& services,
                    Respond respond);
// The same, waiting for the answer.
Response handle_request(const Request& request, const RequestContext& context, Services& services);

// Where a request is answered. On a network thread when that never blocks it: reads answered
// locally in microseconds and writes only queued for the storage's writer. Password checks hash
// for tens of milliseconds and go to workers of their own, so that a burst of sign-ins never
// holds up the requests that wait on the database, whose workers are as many as its
// connections.
enum class Lane { network_thread, database_workers, password_workers };
Lane lane_for(const Request& request, const Services& services);

// A JSON error answer for a request the session could not read whole (too large, malformed),
// with the same CORS headers as any other answer to that origin.
Response error_response(http::status status, const std::string& detail, std::string_view origin,
                        const CorsPolicy& cors);

}  // namespace notes
