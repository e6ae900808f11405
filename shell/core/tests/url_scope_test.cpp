// Wildcard patterns and the link opener's scope rule.

#include "shell/core/url_scope.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

// parse_url gives "?" and "[" no meaning and compares letters case by case. A pattern must cover
// the whole text, so a leading space or a different scheme fails.
TEST(Wildcard, UrlPatternsTreatOnlyTheStarAsSpecial) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  } cases[] = {
      {"https://*", "https://example.com/a/b?q=1#x", true},
      {"https://*", "https://", true},
      {"https://*", "HTTPS://example.com", false},
      {"https://*", "http://example.com", false},
      {"https://*", " https://example.com", false},
      {"mailto:*", "mailto:someone@example.com", true},
      {"tel:*", "tel:+7-900", true},
      {"http://*", "https://x", false},
      {"*.com/*", "https://a.com/b", true},
      {"a?c", "abc", false},
      {"a?c", "a?c", true},
      {"a[b]c", "a[b]c", true},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"*", "", true},
      {"", "", true},
      {"", "x", false},
      {"**a**", "bbbbab", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Wildcard::parse_url(c.pattern).matches(c.text), c.matches)
        << c.pattern << " ~ " << c.text;
  }
}

// Glob patterns add "?", byte classes and backslash escapes; "[]]" is a class whose only member is
// "]".
TEST(Wildcard, GlobPatternsForLabels) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  } cases[] = {
      {"main", "main", true},   {"main", "Main", false}, {"main", "main2", false},
      {"main", "", false},      {"m*", "main", true},    {"*", "", true},
      {"ma?n", "main", true},   {"ma?n", "man", false},  {"[a-c]x", "bx", true},
      {"[!a-c]x", "bx", false}, {"[!a-c]x", "dx", true}, {"[]]", "]", true},
      {"\\*", "*", true},       {"\\*", "a", false},
  };
  for (const Case& c : cases) {
    auto pattern = Wildcard::parse_glob(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern;
    EXPECT_EQ(pattern->matches(c.text), c.matches) << c.pattern << " ~ " << c.text;
  }
  // An unclosed class, a trailing backslash, a reversed range and a bare negation all make
  // parse_glob return nothing.
  for (const char* invalid : {"[abc", "abc\\", "[z-a]", "[!"}) {
    EXPECT_FALSE(Wildcard::parse_glob(invalid)) << invalid;
  }
}

// The text has no "b", so the match must fail. Because the matcher backtracks only to the last
// star, the work stays near pattern length times text length.
TEST(Wildcard, LongAdversarialInputStaysFast) {
  std::string text(20000, 'a');
  std::string pattern;
  for (int i = 0; i < 200; ++i) pattern += "*a";
  pattern += "b";
  EXPECT_FALSE(Wildcard::parse_url(pattern).matches(text));
}

// view() stores pointers to the elements of allow and deny. The fixture must outlive the scope it
// returns, and its vectors must not change size meanwhile.
struct ScopeFixture {
  std::vector<nlohmann::json> allow, deny;
  CallScope view() const {
    CallScope scope;
    for (const auto& e : allow) scope.allow.push_back(&e);
    for (const auto& e : deny) scope.deny.push_back(&e);
    return scope;
  }
};

TEST(UrlScope, DefaultUrlsOfTheOpener) {
  const PermissionTables tables = make_permission_tables();
  // Asks check_access for the opener's open_url command from a local page, then narrows the
  // granted tables to the opener's scope.
  auto grants =
      check_access(tables, {"plugin:opener|open_url", "main", "main", PageOrigin::local_page()});
  ASSERT_TRUE(grants);
  const CallScope scope = scope_for(tables, "opener", *grants);
  const std::optional<std::string> none;
  struct Case {
    const char* url;
    std::optional<std::string> with;
    bool allowed;
  } cases[] = {
      {"https://example.com/", none, true},
      {"http://example.com/x?y#z", none, true},
      {"mailto:a@b.c", none, true},
      {"tel:123", none, true},
      {"ftp://example.com/", none, false},
      {"file:///etc/passwd", none, false},
      {"javascript:alert(1)", none, false},
      {"HTTPS://example.com/", none, false},
      {"https://example.com/", "firefox", false},
      {"https://example.com/", "inAppBrowser", false},
  };
  // By default only these four schemes are admitted, case-sensitively, and naming any program
  // refuses even an admitted URL.
  for (const Case& c : cases) {
    EXPECT_EQ(open_url_allowed(scope, c.url, c.with), c.allowed) << c.url;
  }
  EXPECT_FALSE(open_path_allowed(scope, "/tmp", none));
}

TEST(UrlScope, DenyBeforeAllowAndProgramConditions) {
  using nlohmann::json;
  // The last two allow entries, a bare string and a non-string url, never match, because
  // entry_matches wants an object with a string pattern.
  ScopeFixture fixture{{json{{"url", "https://*"}}, json{{"url", "http://any/*"}, {"app", true}},
                        json{{"url", "http://never/*"}, {"app", false}},
                        json{{"url", "http://only/*"}, {"app", "firefox"}},
                        json{{"path", "/home/*"}}, json("https://*"), json{{"url", 5}}},
                       {json{{"url", "https://blocked.example/*"}}}};
  const CallScope scope = fixture.view();
  const std::optional<std::string> none;
  const std::optional<std::string> firefox = "firefox";
  EXPECT_TRUE(open_url_allowed(scope, "https://ok.example/", none));
  EXPECT_FALSE(open_url_allowed(scope, "https://blocked.example/page", none));
  EXPECT_FALSE(open_url_allowed(scope, "https://ok.example/", firefox));
  EXPECT_TRUE(open_url_allowed(scope, "http://any/x", none));
  // "app": true admits a call with or without a program; "app": false admits none.
  EXPECT_TRUE(open_url_allowed(scope, "http://any/x", firefox));
  EXPECT_FALSE(open_url_allowed(scope, "http://never/x", none));
  EXPECT_TRUE(open_url_allowed(scope, "http://only/x", firefox));
  // A string "app" must equal the named program exactly and requires one to be named.
  EXPECT_FALSE(open_url_allowed(scope, "http://only/x", "chromium"));
  EXPECT_FALSE(open_url_allowed(scope, "http://only/x", none));
  // Path entries never admit a URL, URL entries never a path.
  EXPECT_FALSE(open_url_allowed(scope, "/home/user", none));
  EXPECT_TRUE(open_path_allowed(scope, "/home/user", none));
  EXPECT_FALSE(open_path_allowed(scope, "https://ok.example/", none));

  // Refusal messages name the kind of target and, when one is given, the program.
  EXPECT_EQ(url_refusal("ftp://x/", none), "Not allowed to open url ftp://x/");
  EXPECT_EQ(url_refusal("https://x/", firefox), "Not allowed to open url https://x/ with firefox");
  EXPECT_EQ(path_refusal("/etc", none), "Not allowed to open path /etc");
}

}  // namespace
}  // namespace shell
