// notes-service: user accounts and notes over HTTP.

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "service/src/log.h"
#include "service/src/server/server.h"
#include "service/src/settings.h"

namespace {

std::optional<std::string> read_environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

unsigned or_per_core(unsigned value, unsigned per_core) {
  return value != 0 ? value : per_core * std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace notes;
  auto parsed = parse_settings(std::vector<std::string>(argv + 1, argv + argc), read_environment);
  if (!parsed.ok()) {
    std::fprintf(stderr, "notes-service: %s\n(see --help)\n", parsed.error().detail.c_str());
    return 2;
  }
  if (parsed.value().help) {
    std::fputs(settings_help().c_str(), stdout);
    return 0;
  }
  Settings& settings = parsed.value().settings;
  settings.workers = or_per_core(settings.workers, 16);
  // More queries at once than a few per core only make the database's processes compete with
  // each other and with the service for the cores; requests queue for a connection instead.
  settings.database_connections = or_per_core(settings.database_connections, 2);
  settings.hash_concurrency = or_per_core(settings.hash_concurrency, 1);
  set_log_level(settings.log_level);

  auto storage = open_storage(settings.database, settings.database_connections);
  if (!storage.ok()) {
    log_event(LogLevel::error, "cannot open database", {{"detail", storage.error().detail}});
    return 1;
  }
  PasswordHasher hasher(settings.argon2_opslimit, settings.argon2_memlimit,
                        settings.hash_concurrency, settings.hash_queue);
  SignInLimiter limiter(settings.sign_in_failures_per_name, settings.sign_in_failures_per_address,
                        std::int64_t{settings.sign_in_failure_window_seconds} * 1000);
  const CorsPolicy cors(settings.allowed_origins);
  TokenCache tokens(100000);
  Services services{settings, cors, *storage.value(), hasher, limiter, tokens};

  Server server(settings, services);
  auto endpoint = server.bind();
  if (!endpoint.ok()) {
    log_event(LogLevel::error, "cannot listen", {{"detail", endpoint.error().detail}});
    return 1;
  }
  // Scripts and tests read the port from this line.
  log_notice("listening", {{"address", endpoint.value().address().to_string()},
                           {"port", std::int64_t{endpoint.value().port()}},
                           {"workers", std::int64_t{settings.workers}},
                           {"database_connections", std::int64_t{settings.database_connections}}});
  server.run();
  // Writes still queued are answered into the stopped loops, which must still exist then.
  storage.value().reset();
  return 0;
}
