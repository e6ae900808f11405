/*
 * Checks parse_semver against version texts it must accept and texts it must reject. Accepted
 * texts must parse to the expected five fields and print back through to_string exactly as
 * written. Rejected texts must yield a SemVerError whose message quotes the input.
 */
#include "shell/core/semver.h"

#include <gtest/gtest.h>

namespace {

TEST(SemVer, ParsesValidVersions) {
  const struct {
    std::string_view text;
    shell::SemVer version;
  } cases[] = {
      {"0.1.0", {0, 1, 0, "", ""}},
      {"1.2.3", {1, 2, 3, "", ""}},
      {"10.20.30", {10, 20, 30, "", ""}},
      {"1.0.0-alpha", {1, 0, 0, "alpha", ""}},
      {"1.0.0-alpha.1", {1, 0, 0, "alpha.1", ""}},
      {"1.0.0-0.3.7", {1, 0, 0, "0.3.7", ""}},
      {"1.0.0-x-y-z.--", {1, 0, 0, "x-y-z.--", ""}},
      {"1.0.0+001", {1, 0, 0, "", "001"}},
      {"1.0.0-rc.1+build.1-x", {1, 0, 0, "rc.1", "build.1-x"}},
      {"1.0.0+20130313144700", {1, 0, 0, "", "20130313144700"}},
      {"18446744073709551615.0.0", {18446744073709551615u, 0, 0, "", ""}},
  };
  for (const auto& c : cases) {
    auto parsed = shell::parse_semver(c.text);
    ASSERT_TRUE(std::holds_alternative<shell::SemVer>(parsed)) << c.text;
    EXPECT_EQ(std::get<shell::SemVer>(parsed), c.version) << c.text;
    // The printed form must equal the input byte for byte, so build metadata such as "001" keeps
    // its leading zeros.
    EXPECT_EQ(shell::to_string(std::get<shell::SemVer>(parsed)), c.text);
  }
}

TEST(SemVer, RejectsInvalidVersions) {
  // Covers missing or extra numeric fields, leading zeros in numeric fields and in a numeric
  // prerelease identifier, and surrounding text or spaces. It also covers empty identifiers,
  // characters outside the allowed set, and a major number one above the largest one accepted in
  // the valid cases.
  for (std::string_view text : {"",
                                "0.1",
                                "1",
                                "1.2.3.4",
                                "01.2.3",
                                "1.02.3",
                                "1.2.03",
                                "v1.2.3",
                                " 1.2.3",
                                "1.2.3 ",
                                "1.2.-3",
                                "1.2.3-",
                                "1.2.3+",
                                "1.2.3-01",
                                "1.2.3-a..b",
                                "1.2.3-a.",
                                "1.2.3+a..b",
                                "1.2.3-a_b",
                                "1.2.3+a+b",
                                "1..3",
                                "a.b.c",
                                "1.2.3-é",
                                "18446744073709551616.0.0"}) {
    auto parsed = shell::parse_semver(text);
    ASSERT_TRUE(std::holds_alternative<shell::SemVerError>(parsed)) << text;
    // Each message must contain the rejected text verbatim.
    EXPECT_NE(std::get<shell::SemVerError>(parsed).message.find(std::string(text)),
              std::string::npos);
  }
}

}  // namespace
