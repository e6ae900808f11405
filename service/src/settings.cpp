/*
 * Reads Settings from environment variables and command-line flags through one table of options.
 * Each option pairs a flag, a variable name, a help text and a function that checks a text and
 * stores it. parse_settings first applies every variable the lookup finds, in table order, then
 * walks the arguments, so a flag overrides its variable. Each apply function here writes to
 * Settings only when it accepts the whole text, and any rejected text ends the parse with an
 * invalid_input error naming the variable or flag. settings_help prints the same table.
 */
#include "service/src/settings.h"

#include <sodium.h>

#include <charconv>

namespace notes {
namespace {

// One setting: its flag, its environment variable and how it reads a text into Settings.
struct Option {
  const char* flag;
  const char* environment;
  const char* help;
  // Returns false on a text it rejects, leaving Settings as it was.
  std::function<bool(Settings&, const std::string&)> apply;
};

template <class Number>
bool read_number(const std::string& text, Number& out, Number min, Number max) {
  Number value{};
  // from_chars accepts no leading space or plus sign, and no minus sign for unsigned types; the
  // whole text must be consumed and the value must lie in [min, max]. Example: 80x stops at x and
  // is refused, and 70000 does not fit a port's uint16_t.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < min || value > max) {
    return false;
  }
  out = value;
  return true;
}

bool read_listen(Settings& s, const std::string& text) {
  // The last colon splits host from port, so [::1]:8080 gives the host ::1 once the brackets are
  // removed, and the port 8080; a colon at position 0 would leave an empty host.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string host = text.substr(0, colon);
  if (host.front() == '[') {
    // [] alone is too short to hold an address.
    if (host.size() < 3 || host.back() != ']') return false;
    host = host.substr(1, host.size() - 2);
  }
  std::uint16_t port = 0;
  // Port 0 is allowed; bind then reports the port the system picked.
  if (!read_number<std::uint16_t>(text.substr(colon + 1), port, 0, 65535)) return false;
  s.listen_host = host;
  s.listen_port = port;
  return true;
}

bool read_database(Settings& s, const std::string& text) {
  const bool sqlite = text.starts_with("sqlite://") && text.size() > 9;
  const bool postgres = text.starts_with("postgresql://") || text.starts_with("postgres://");
  if (!sqlite && !postgres) return false;
  s.database = text;
  return true;
}

bool read_origins(Settings& s, const std::string& text) {
  // The environment variable holds a comma-separated list; the flag adds one origin at a time.
  std::vector<std::string> origins;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    std::string origin = text.substr(start, comma - start);
    if (!origin.starts_with("http://") && !origin.starts_with("https://")) return false;
    if (origin.back() == '/') return false;  // an origin has no path, not even "/"
    origins.push_back(std::move(origin));
    start = comma + 1;
  }
  // The new list replaces any earlier one.
  s.allowed_origins = std::move(origins);
  return true;
}

bool read_log_level(Settings& s, const std::string& text) {
  if (text == "error")
    s.log_level = LogLevel::error;
  else if (text == "warn")
    s.log_level = LogLevel::warn;
  else if (text == "info")
    s.log_level = LogLevel::info;
  else if (text == "debug")
    s.log_level = LogLevel::debug;
  else
    return false;
  return true;
}

const std::vector<Option>& options() {
  // Built once, on the first call, and shared by parsing and by help.
  static const std::vector<Option> all = {
      {"--listen", "NOTES_LISTEN",
       "IP address and port to listen on, IPv6 in brackets (default 127.0.0.1:8765)", read_listen},
      {"--database", "NOTES_DATABASE",
       "sqlite:///path/file.db or a postgresql:// URL (default sqlite://notes.db)", read_database},
      {"--allowed-origin", "NOTES_ALLOWED_ORIGINS",
       "origin allowed by CORS; repeatable (environment: comma-separated) "
       "(default http://zavadavodeda.localhost)",
       read_origins},
      {"--prefix", "NOTES_PREFIX", "path prefix of the interface (default /api/notes_backend)",
       [](Settings& s, const std::string& t) {
         // The prefix must start with a slash and must not end with one, so / alone is refused.
         if (t.empty() || t.front() != '/' || t.back() == '/') return false;
         s.prefix = t;
         return true;
       }},
      {"--token-lifetime", "NOTES_TOKEN_LIFETIME", "seconds a token stays valid (default 2592000)",
       [](Settings& s, const std::string& t) {
         // The upper bound is ten years in seconds, 315360000.
         return read_number<std::int64_t>(t, s.token_lifetime_seconds, 1, 10LL * 365 * 86400);
       }},
      {"--log-level", "NOTES_LOG_LEVEL", "error, warn, info (default; access log) or debug",
       read_log_level},
      {"--io-threads", "NOTES_IO_THREADS", "network threads (default one per core)",
       [](Settings& s, const std::string& t) {
         return read_number<unsigned>(t, s.io_threads, 1, 256);
       }},
      {"--workers", "NOTES_WORKERS",
       "threads for sign-ins and registrations, which hash passwords (default 16 per core)",
       [](Settings& s, const std::string& t) {
         return read_number<unsigned>(t, s.workers, 1, 1024);
       }},
      {"--database-connections", "NOTES_DATABASE_CONNECTIONS",
       "database connections, each with a thread for requests that wait on the database "
       "(default 2 per core); note writes take one more",
       [](Settings& s, const std::string& t) {
         return read_number<unsigned>(t, s.database_connections, 1, 1024);
       }},
      {"--body-limit", "NOTES_BODY_LIMIT", "largest request body in bytes (default 4194304)",
       [](Settings& s, const std::string& t) {
         return read_number<std::size_t>(t, s.body_limit, 1024, std::size_t{1} << 30);
       }},
      {"--read-timeout", "NOTES_READ_TIMEOUT",
       "seconds to receive a request or send a response (default 30)",
       [](Settings& s, const std::string& t) {
         return read_number<unsigned>(t, s.read_timeout_seconds, 1, 3600);
       }},
      {"--idle-timeout", "NOTES_IDLE_TIMEOUT",
       "seconds a kept-alive connection may wait for its next request (default 60)",
       [](Settings& s, const std::string& t) {
         return read_number<unsigned>(t, s.idle_timeout_seconds, 1, 3600);
       }},
      {"--drain-timeout", "NOTES_DRAIN_TIMEOUT",
       "seconds SIGTERM waits for requests in flight (default 10)",
       [](Settings& s, const std::string& t) {
         // Unlike the other timeouts, 0 is accepted; the drain then stops the loops at its first
         // check.
         return read_number<unsigned>(t, s.drain_timeout_seconds, 0, 3600);
       }},
      {"--argon2-opslimit", "NOTES_ARGON2_OPSLIMIT", "Argon2id passes (default 2)",
       [](Settings& s, const std::string& t) {
         // The bounds are libsodium's own limits.
         return read_number<std::uint64_t>(t, s.argon2_opslimit, crypto_pwhash_OPSLIMIT_MIN,
                                           crypto_pwhash_OPSLIMIT_MAX);
       }},
      {"--argon2-memlimit", "NOTES_ARGON2_MEMLIMIT", "Argon2id memory in bytes (default 67108864)",
       [](Settings& s, const std::string& t) {
         // Memory is capped at 2^32 bytes, 4 GiB.
         return read_number<std::size_t>(t, s.argon2_memlimit, crypto_pwhash_MEMLIMIT_MIN,
                                         std::size_t{1} << 32);
       }},
      {"--hash-concurrency", "NOTES_HASH_CONCURRENCY",
       "password hashes computed at once (default one per core)",
       [](Settings& s, const std::string& t) {
         return read_number<unsigned>(t, s.hash_concurrency, 1, 256);
       }},
      {"--sign-in-failures-per-name", "NOTES_SIGN_IN_FAILURES_PER_NAME",
       "failed sign-ins per user name within the window before 429 (default 10)",
       [](Settings& s, const std::string& t) {
         return read_number<unsigned>(t, s.sign_in_failures_per_name, 1, 1000000);
       }},
      {"--sign-in-failures-per-address", "NOTES_SIGN_IN_FAILURES_PER_ADDRESS",
       "failed sign-ins per client address within the window before 429 (default 100)",
       [](Settings& s, const std::string& t) {
         return read_number<unsigned>(t, s.sign_in_failures_per_address, 1, 1000000);
       }},
      {"--sign-in-failure-window", "NOTES_SIGN_IN_FAILURE_WINDOW",
       "seconds over which failed sign-ins are counted (default 900)",
       [](Settings& s, const std::string& t) {
         return read_number<unsigned>(t, s.sign_in_failure_window_seconds, 1, 86400);
       }},
  };
  return all;
}

const Option* find_option(std::string_view flag) {
  for (const Option& option : options()) {
    // Exact comparison: an abbreviation or a different case counts as unknown.
    if (flag == option.flag) return &option;
  }
  return nullptr;
}

}  // namespace

Result<ParsedSettings> parse_settings(const std::vector<std::string>& args,
                                      const EnvironmentLookup& environment) {
  ParsedSettings parsed;
  for (const Option& option : options()) {
    // The lookup returns an empty optional for a variable that is not set.
    const auto value = environment(option.environment);
    if (value && !option.apply(parsed.settings, *value)) {
      return fail(Failure::invalid_input, std::string("invalid value of ") + option.environment);
    }
  }
  bool origins_from_flags = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i];
    if (flag == "--help" || flag == "-h") {
      // --help does not stop the parse, so an unknown option after it still fails.
      parsed.help = true;
      continue;
    }
    std::optional<std::string> value;
    if (const std::size_t eq = flag.find('='); eq != std::string::npos) {
      value = flag.substr(eq + 1);
      flag.resize(eq);
    }
    const Option* option = find_option(flag);
    if (option == nullptr) return fail(Failure::invalid_input, "unknown option " + flag);
    if (!value) {
      if (i + 1 == args.size()) return fail(Failure::invalid_input, flag + " needs a value");
      value = args[++i];
    }
    if (flag == "--allowed-origin") {
      // Flags replace the default (or environment) list, then add up.
      std::vector<std::string> kept =
          origins_from_flags ? parsed.settings.allowed_origins : std::vector<std::string>{};
      // A flag takes one origin, so a comma is refused; read_origins then overwrites
      // allowed_origins with a list of just this origin, which is why its front is appended to the
      // kept list.
      if (value->find(',') != std::string::npos || !read_origins(parsed.settings, *value)) {
        return fail(Failure::invalid_input, "invalid value of " + flag);
      }
      kept.push_back(parsed.settings.allowed_origins.front());
      parsed.settings.allowed_origins = std::move(kept);
      origins_from_flags = true;
      continue;
    }
    if (!option->apply(parsed.settings, *value)) {
      return fail(Failure::invalid_input, "invalid value of " + flag);
    }
  }
  return parsed;
}

std::string settings_help() {
  std::string text =
      "Usage: notes-service [OPTION VALUE]...\n"
      "Serves user accounts and notes over HTTP. Each option also reads from the environment\n"
      "variable named in brackets; a flag wins over its variable.\n\n";
  for (const Option& option : options()) {
    text += "  ";
    text += option.flag;
    text += " [";
    text += option.environment;
    text += "]\n      ";
    text += option.help;
    text += "\n";
  }
  // --help is not in the table, so it is added by hand.
  text += "  --help\n      show this text and exit\n";
  return text;
}

}  // namespace notes
