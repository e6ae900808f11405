/*
 * Parses version text strictly into a SemVer and prints it back. parse_semver cuts off build
 * metadata at the first '+', then the pre-release at the first '-', and checks each with
 * valid_identifiers. It then reads the three dot-separated numbers with parse_number. Any failure
 * returns a SemVerError whose message quotes the whole input. to_string joins the fields again,
 * adding '-' and '+' only for parts that are not empty.
 */
#include "shell/core/semver.h"

#include <limits>

namespace shell {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view text) {
  for (char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// A numeric field: digits only, no leading zero unless it is "0", fits 64 bits.
bool parse_number(std::string_view text, std::uint64_t& out) {
  if (text.empty() || !all_digits(text)) return false;
  if (text.size() > 1 && text[0] == '0') return false;
  std::uint64_t value = 0;
  for (char c : text) {
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Rejects before multiplying when value * 10 + digit would pass the 64-bit maximum. For
    // 18446744073709551616 the last step has value 1844674407370955161 and digit 6, whose bound is
    // 1844674407370955160, so it fails; digit 5 passes and gives the maximum.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
  }
  out = value;
  return true;
}

// Dot-separated non-empty identifiers of [0-9A-Za-z-]; pre-release numeric ones without
// leading zeros.
bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    std::string_view part =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // An empty part means empty text, a leading or trailing dot, or two dots in a row, as in
    // "rc..1"; each is rejected.
    if (part.empty()) return false;
    for (char c : part) {
      if (!is_identifier_char(c)) return false;
    }
    if (numeric_without_leading_zero && all_digits(part) && part.size() > 1 && part[0] == '0') {
      return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::variant<SemVer, SemVerError> parse_semver(std::string_view text) {
  auto fail = [&](std::string_view why) {
    return SemVerError{"invalid semantic version \"" + std::string(text) +
                       "\": " + std::string(why)};
  };
  SemVer version;
  std::string_view rest = text;

  // Build metadata is cut off first, so a '-' inside it, as in "1.0.0+b-1", is not taken for a
  // pre-release; a second '+' fails the identifier check.
  std::size_t plus = rest.find('+');
  if (plus != std::string_view::npos) {
    version.build = std::string(rest.substr(plus + 1));
    rest = rest.substr(0, plus);
    if (!valid_identifiers(version.build, false)) return fail("bad build metadata");
  }
  std::size_t dash = rest.find('-');
  if (dash != std::string_view::npos) {
    version.pre = std::string(rest.substr(dash + 1));
    rest = rest.substr(0, dash);
    if (!valid_identifiers(version.pre, true)) return fail("bad pre-release");
  }

  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = rest.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return fail("expected major.minor.patch");
    std::string_view field = rest.substr(0, dot);
    if (!parse_number(field, *fields[i])) return fail("bad numeric field");
    rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
  }
  return version;
}

std::string to_string(const SemVer& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch);
  if (!version.pre.empty()) text += "-" + version.pre;
  if (!version.build.empty()) text += "+" + version.build;
  return text;
}

}  // namespace shell
