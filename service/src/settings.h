#pragma once
// The service's settings: command-line flags, each with an environment-variable counterpart.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "service/src/result.h"

namespace notes {

enum class LogLevel { error, warn, info, debug };

struct Settings {
  std::string listen_host = "127.0.0.1";
  std::uint16_t listen_port = 8765;
  std::string database = "sqlite://notes.db";
  std::vector<std::string> allowed_origins = {"http://zavadavodeda.localhost"};
  std::string prefix = "/api/notes_backend";
  std::int64_t token_lifetime_seconds = 30 * 24 * 3600;
  LogLevel log_level = LogLevel::info;

  unsigned io_threads = 0;            // 0: one per core
  unsigned workers = 0;               // request-handling threads; 0: auto
  unsigned database_connections = 0;  // reading connections kept open; 0: auto
  std::size_t body_limit = 4 * 1024 * 1024;
  std::size_t header_limit = 16 * 1024;
  unsigned read_timeout_seconds = 30;
  unsigned idle_timeout_seconds = 60;
  unsigned drain_timeout_seconds = 10;

  // Argon2id cost; the defaults are libsodium's interactive limits (2 passes, 64 MiB).
  std::uint64_t argon2_opslimit = 2;
  std::size_t argon2_memlimit = 64 * 1024 * 1024;
  unsigned hash_concurrency = 0;  // 0: one per core
  unsigned hash_queue = 64;       // sign-ins waiting for a hashing slot before 503

  unsigned sign_in_failures_per_name = 10;
  unsigned sign_in_failures_per_address = 100;
  unsigned sign_in_failure_window_seconds = 15 * 60;
};

struct ParsedSettings {
  Settings settings;
  bool help = false;
};

using EnvironmentLookup = std::function<std::optional<std::string>(const std::string&)>;

// Reads the environment first, then the flags, which win. An error names the offending flag.
Result<ParsedSettings> parse_settings(const std::vector<std::string>& args,
                                      const EnvironmentLookup& environment);

std::string settings_help();

}  // namespace notes
