#pragma once
// Semantic Versioning 2.0.0 versions, parsed strictly.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace shell {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // pre-release identifiers joined by ".", empty when absent
  std::string build;  // build metadata identifiers joined by ".", empty when absent

  bool operator==(const SemVer&) const = default;
};

struct SemVerError {
  std::string message;
};

// The version, or why the text is not a valid version (no leading "v", no surrounding space).
std::variant<SemVer, SemVerError> parse_semver(std::string_view text);

std::string to_string(const SemVer& version);

}  // namespace shell
