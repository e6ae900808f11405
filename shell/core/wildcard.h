#pragma once
// Wildcard patterns over whole texts: window and web view labels, and URLs of scope entries.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

class Wildcard {
 public:
  // Glob syntax for labels: "*" any run, "?" any one byte, "[abc]", "[a-z]", "[!a-z]" a class,
  // "\" escapes the next byte. Fails on an unclosed class or a trailing "\".
  static std::optional<Wildcard> parse_glob(std::string_view pattern);
  // URL syntax: only "*" (any run, "/" included) is special; everything else is literal.
  static Wildcard parse_url(std::string_view pattern);

  // True when the whole text fits the pattern; letters match only in the same case.
  bool matches(std::string_view text) const;
  const std::string& source() const { return source_; }

 private:
  struct Token {
    enum class Kind { literal, any_one, any_run, byte_class } kind;
    char byte = 0;
    bool negated = false;
    std::vector<std::pair<unsigned char, unsigned char>> ranges;
    bool accepts(unsigned char c) const;
    static Token of(Kind k, char c) { return Token{k, c, false, {}}; }
  };
  std::string source_;
  std::vector<Token> tokens_;
};

}  // namespace shell
