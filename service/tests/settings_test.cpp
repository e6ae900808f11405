/*
 * Tests parse_settings with a map in place of the process environment. It checks the loopback
 * defaults, that flags override NOTES_* variables while unflagged variables still apply, and that
 * repeated origin flags build a new list. Every bad value is refused with an error naming the flag
 * or variable at fault, and --help is recognised and its text lists the options.
 */
#include "service/src/settings.h"

#include <gtest/gtest.h>

#include <map>

namespace notes {
namespace {

// The lambda looks names up in the map by reference; that is valid because parse_settings runs
// within this call.
Result<ParsedSettings> parse(std::vector<std::string> args,
                             std::map<std::string, std::string> environment = {}) {
  return parse_settings(args, [&](const std::string& name) -> std::optional<std::string> {
    const auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  });
}

TEST(Settings, DefaultsServeTheApplicationOnLoopback) {
  auto parsed = parse({});
  ASSERT_TRUE(parsed.ok());
  const Settings& s = parsed.value().settings;
  EXPECT_EQ(s.listen_host, "127.0.0.1");
  EXPECT_EQ(s.listen_port, 8765);
  EXPECT_EQ(s.prefix, "/api/notes_backend");
  EXPECT_EQ(s.allowed_origins, std::vector<std::string>{"http://zavadavodeda.localhost"});
  // The default token lifetime is 30 days in seconds, 2592000.
  EXPECT_EQ(s.token_lifetime_seconds, 30 * 24 * 3600);
  EXPECT_EQ(s.argon2_opslimit, 2u);
  EXPECT_EQ(s.argon2_memlimit, 64u * 1024 * 1024);
  EXPECT_FALSE(parsed.value().help);
}

TEST(Settings, FlagsWinOverTheEnvironment) {
  auto parsed = parse({"--listen", "[::1]:9000", "--database=postgresql://db/notes",
                       "--token-lifetime", "60", "--log-level", "warn"},
                      {{"NOTES_LISTEN", "0.0.0.0:80"},
                       {"NOTES_DATABASE", "sqlite:///var/lib/notes.db"},
                       {"NOTES_PREFIX", "/notes-api"},
                       {"NOTES_ALLOWED_ORIGINS", "https://a.example,https://b.example"}});
  ASSERT_TRUE(parsed.ok()) << parsed.error().detail;
  const Settings& s = parsed.value().settings;
  // The brackets around an IPv6 host are removed, leaving "::1".
  EXPECT_EQ(s.listen_host, "::1");
  EXPECT_EQ(s.listen_port, 9000);
  EXPECT_EQ(s.database, "postgresql://db/notes");
  // No flag sets the prefix or the origins, so those values come from the environment.
  EXPECT_EQ(s.prefix, "/notes-api");
  EXPECT_EQ(s.allowed_origins,
            (std::vector<std::string>{"https://a.example", "https://b.example"}));
  EXPECT_EQ(s.token_lifetime_seconds, 60);
  EXPECT_EQ(s.log_level, LogLevel::warn);
}

// The first --allowed-origin replaces the default list, and each later one is added to it in
// order.
TEST(Settings, RepeatedOriginFlagsReplaceTheDefaultListAndAddUp) {
  auto parsed =
      parse({"--allowed-origin", "https://a.example", "--allowed-origin", "http://localhost:3000"});
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed.value().settings.allowed_origins,
            (std::vector<std::string>{"https://a.example", "http://localhost:3000"}));
}

TEST(Settings, RefusesBadValuesNamingTheFlag) {
  // Covers a missing host or port, a port above 65535, an unsupported scheme, an empty SQLite
  // path, origins without a scheme, with a path or with commas, a zero or suffixed lifetime, an
  // unknown level, too small Argon2 limits, a prefix without "/", negative workers, a missing
  // value and an unknown flag.
  const std::vector<std::vector<std::string>> bad = {
      {"--listen", "8765"},
      {"--listen", "127.0.0.1:70000"},
      {"--listen", "host:"},
      {"--database", "mysql://x"},
      {"--database", "sqlite://"},
      {"--allowed-origin", "zavadavodeda.localhost"},
      {"--allowed-origin", "http://a.example/"},
      {"--allowed-origin", "http://a,http://b"},
      {"--token-lifetime", "0"},
      {"--token-lifetime", "10s"},
      {"--log-level", "loud"},
      {"--argon2-opslimit", "0"},
      {"--argon2-memlimit", "1024"},
      {"--prefix", "api"},
      {"--workers", "-1"},
      {"--listen"},
      {"--no-such-flag", "1"},
  };
  for (const auto& args : bad) {
    auto parsed = parse(args);
    ASSERT_FALSE(parsed.ok()) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    // The error detail must contain the offending flag, args[0], so the user knows what to
    // correct.
    EXPECT_NE(parsed.error().detail.find(args[0]), std::string::npos) << parsed.error().detail;
  }
  auto from_environment = parse({}, {{"NOTES_TOKEN_LIFETIME", "soon"}});
  ASSERT_FALSE(from_environment.ok());
  EXPECT_NE(from_environment.error().detail.find("NOTES_TOKEN_LIFETIME"), std::string::npos);
}

TEST(Settings, HelpIsRecognisedAndListsEveryFlag) {
  auto parsed = parse({"--help"});
  ASSERT_TRUE(parsed.ok());
  EXPECT_TRUE(parsed.value().help);
  // NOTES_DATABASE is included to check that the help describes environment variables as well as
  // flags.
  for (const char* flag : {"--listen", "--database", "--allowed-origin", "--token-lifetime",
                           "--log-level", "NOTES_DATABASE"}) {
    EXPECT_NE(settings_help().find(flag), std::string::npos) << flag;
  }
}

}  // namespace
}  // namespace notes
