/*
 * Compiles glob or URL pattern text into a token list and matches whole texts against it. Each
 * parser turns every pattern byte, escape or class into one Token. matches walks the tokens,
 * handling "*" runs itself and asking Token::accepts about every other token.
 */
#include "shell/core/wildcard.h"

namespace shell {

bool Wildcard::Token::accepts(unsigned char c) const {
  switch (kind) {
    case Kind::literal:
      return static_cast<unsigned char>(byte) == c;
    case Kind::any_one:
      return true;
    case Kind::byte_class: {
      bool inside = false;
      // Tests every range; "[a-c]" holds one range from 'a' to 'c', while "[abc]" holds three
      // one-byte ranges.
      for (auto [low, high] : ranges) inside = inside || (low <= c && c <= high);
      return inside != negated;
    }
    case Kind::any_run:
      // Runs are handled inside matches, never through accepts.
      break;
  }
  return false;
}

std::optional<Wildcard> Wildcard::parse_glob(std::string_view pattern) {
  Wildcard result;
  result.source_ = std::string(pattern);
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    Token token = Token::of(Token::Kind::literal, c);
    if (c == '*') {
      token.kind = Token::Kind::any_run;
    } else if (c == '?') {
      token.kind = Token::Kind::any_one;
    } else if (c == '\\') {
      if (++i == pattern.size()) return std::nullopt;
      token.byte = pattern[i];
    } else if (c == '[') {
      token.kind = Token::Kind::byte_class;
      size_t j = i + 1;
      // Both "!" and "^" negate.
      if (j < pattern.size() && (pattern[j] == '!' || pattern[j] == '^')) {
        token.negated = true;
        ++j;
      }
      // A "]" right after the opening (or the negation) is a member, not the end.
      size_t first = j;
      while (j < pattern.size() && (pattern[j] != ']' || j == first)) {
        unsigned char low = static_cast<unsigned char>(pattern[j]);
        unsigned char high = low;
        // A "-" forms a range only when a byte other than "]" follows it, so in "[a-]" the members
        // are "a" and "-".
        if (j + 2 < pattern.size() && pattern[j + 1] == '-' && pattern[j + 2] != ']') {
          high = static_cast<unsigned char>(pattern[j + 2]);
          j += 2;
        }
        if (high < low) return std::nullopt;
        token.ranges.emplace_back(low, high);
        ++j;
      }
      if (j >= pattern.size()) return std::nullopt;
      // Leaves i on the closing "]", which the loop's ++i then steps past.
      i = j;
    }
    result.tokens_.push_back(std::move(token));
  }
  return result;
}

Wildcard Wildcard::parse_url(std::string_view pattern) {
  Wildcard result;
  result.source_ = std::string(pattern);
  for (char c : pattern) {
    result.tokens_.push_back(Token::of(c == '*' ? Token::Kind::any_run : Token::Kind::literal, c));
  }
  return result;
}

// Greedy match with backtracking to the last "*" only: O(pattern x text) at worst, so adversarial
// patterns cannot make it exponential.
bool Wildcard::matches(std::string_view text) const {
  // star remembers the last "*" seen, and star_text where its run began. On a mismatch the run
  // takes one more byte and matching resumes after the star. For "a*b*c" against "aXXbYY", the
  // second star absorbs "YY", the text ends with "c" unmatched, and the result is false.
  size_t t = 0, p = 0;
  size_t star = std::string::npos, star_text = 0;
  while (t < text.size()) {
    if (p < tokens_.size() && tokens_[p].kind == Token::Kind::any_run) {
      star = p++;
      star_text = t;
    } else if (p < tokens_.size() && tokens_[p].accepts(static_cast<unsigned char>(text[t]))) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < tokens_.size() && tokens_[p].kind == Token::Kind::any_run) ++p;
  return p == tokens_.size();
}

}  // namespace shell
