/*
 * Implements the text rules the request handler relies on: UTF-8 validation and code point
 * counting, decoding of url-encoded form bodies, JSON string escaping, Content-Type normalisation,
 * note id parsing and UTC timestamp formatting. decode_form checks every decoded name and value
 * with is_valid_utf8, so a form it returns holds only well-formed text. append_json_string expects
 * valid UTF-8: it escapes only quotes, backslashes and control bytes and copies every other byte
 * as it is. The functions keep no shared state.
 */
#include "service/src/text.h"

#include <chrono>
#include <cstring>

namespace notes {

// Walks the text by lead byte. An ASCII byte advances one position. A lead byte in C2–DF, E0–EF or
// F0–F4 sets the sequence length, and any other byte (a stray continuation byte, C0, C1, F5 and
// above) fails. The allowed range of the second byte is narrowed for some lead bytes; for example
// E0 needs A0–BF, so E0 80 80 is refused.
bool is_valid_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;   // overlong
      if (c == 0xED) high = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;   // overlong
      if (c == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    // A sequence cut off by the end of the text fails here, before any byte past the end is read.
    if (i + length > n) return false;
    if (s[i + 1] < low || s[i + 1] > high) return false;
    // Bytes after the second only need the 10xxxxxx continuation pattern.
    for (std::size_t k = 2; k < length; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// Counts every byte that is not a continuation byte, so the count equals the number of code points
// only for valid input; "é" (C3 A9) counts 1.
std::size_t count_code_points(std::string_view utf8) {
  std::size_t count = 0;
  for (const char c : utf8) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes one name or value: '+' becomes a space and %XX becomes one byte, with hex digits in
// either case.
std::optional<std::string> decode_form_component(std::string_view part) {
  std::string out;
  out.reserve(part.size());
  for (std::size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // A '%' needs two more characters, so "%4" at the end fails, and "%zz" fails below; either
      // makes the whole form fail.
      if (i + 2 >= part.size()) return std::nullopt;
      const int hi = hex_value(part[i + 1]);
      const int lo = hex_value(part[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  // Checked after decoding, because percent escapes can produce any byte sequence.
  if (!is_valid_utf8(out)) return std::nullopt;
  return out;
}

}  // namespace

// Splits on '&', then splits each pair on its first '='. A pair without '=' is a name with an
// empty value, and empty pairs such as the one in "a=1&&b=2" are skipped. emplace keeps the first
// value of a repeated name.
std::optional<std::map<std::string, std::string>> decode_form(std::string_view body) {
  std::map<std::string, std::string> fields;
  while (!body.empty()) {
    const std::size_t amp = body.find('&');
    const std::string_view pair = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    auto name = decode_form_component(pair.substr(0, eq));
    auto value = decode_form_component(eq == std::string_view::npos ? std::string_view{}
                                                                    : pair.substr(eq + 1));
    // One bad component rejects the whole body.
    if (!name || !value) return std::nullopt;
    fields.emplace(std::move(*name), std::move(*value));
  }
  return fields;
}

namespace {

// Whether any of the eight bytes in `word` needs escaping in a JSON string: a control character
// (below 0x20), a quote or a backslash. Note text is long and rarely needs escaping, so it is
// scanned a word at a time.
bool word_needs_escape(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  // Nonzero exactly when some byte of v is zero; XOR with a repeated quote or backslash turns a
  // matching byte into zero.
  const auto has_zero_byte = [&](std::uint64_t v) { return (v - ones) & ~v & highs; };
  // The same test with 0x20 subtracted from each byte: nonzero exactly when some byte is below
  // 0x20. Bytes at 0x80 and above are never flagged, because ~word clears their high bit.
  const std::uint64_t below_space = (word - ones * 0x20) & ~word & highs;
  return (below_space | has_zero_byte(word ^ (ones * '"')) | has_zero_byte(word ^ (ones * '\\'))) !=
         0;
}

}  // namespace

// Copies unescaped runs in bulk. run_start marks the first byte not yet copied; when a byte
// needing escape is found, the run before it is appended, then its escape.
void append_json_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  std::size_t run_start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    // With fewer than eight bytes left, or after a word with a hit, the single byte at i is
    // checked; the next pass tries a whole word again from i + 1.
    if (i + 8 <= text.size()) {
      std::uint64_t word;
      // memcpy reads the eight bytes with no alignment requirement.
      std::memcpy(&word, text.data() + i, sizeof word);
      if (!word_needs_escape(word)) {
        i += 8;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes at 0x80 and above pass through, which keeps multi-byte UTF-8 intact.
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    out.append(text, run_start, i - run_start);
    run_start = ++i;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        out += "\\u00";
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 0xF]);
    }
  }
  // Appends the run after the last escape, or the whole text when nothing needed escaping.
  out.append(text, run_start, std::string_view::npos);
  out.push_back('"');
}

// Spaces and tabs anywhere before the ';' are dropped, not only at the ends; "Application/JSON;
// charset=utf-8" gives "application/json".
std::string media_type(std::string_view content_type) {
  std::string out;
  for (const char c : content_type.substr(0, content_type.find(';'))) {
    if (c == ' ' || c == '\t') continue;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

// A leading '0' rejects both "0" and "007". Digits are still checked after an overflow, so a long
// number followed by 'x' is malformed, not an overflow.
ParsedId parse_note_id(std::string_view text) {
  if (text.empty() || text.front() == '0') return {};
  std::int64_t value = 0;
  bool overflow = false;
  for (const char c : text) {
    if (c < '0' || c > '9') return {};
    // Tests whether value * 10 + digit would exceed INT64_MAX without computing it. At value
    // 922337203685477580 the digit 7 still fits (giving INT64_MAX), and 8 overflows.
    if (value > (INT64_MAX - (c - '0')) / 10) overflow = true;
    if (!overflow) value = value * 10 + (c - '0');
  }
  if (overflow) return {std::nullopt, true};
  return {value, false};
}

void append_utc_millis(std::string& out, std::int64_t millis) {
  // Written digit by digit into the output: this runs twice per note in every list.
  using namespace std::chrono;
  // floor<days> rounds toward the earlier day, so -1 gives 1969-12-31 with 23:59:59.999 rather
  // than a negative time of day.
  const sys_time<milliseconds> time{milliseconds{millis}};
  const auto day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{time - day};
  const std::size_t start = out.size();
  // A fixed-width template whose digits are overwritten in place. put takes the offset of a
  // field's last digit and writes right to left, so put(3, year, 4) fills offsets 0–3.
  out += "0000-00-00T00:00:00.000Z";
  const auto put = [&](std::size_t end, long value, int digits) {
    for (int i = 0; i < digits; ++i, value /= 10) {
      out[start + end - i] = static_cast<char>('0' + value % 10);
    }
  };
  put(3, static_cast<int>(date.year()), 4);
  put(6, static_cast<unsigned>(date.month()), 2);
  put(9, static_cast<unsigned>(date.day()), 2);
  put(12, clock.hours().count(), 2);
  put(15, clock.minutes().count(), 2);
  put(18, static_cast<long>(clock.seconds().count()), 2);
  put(22, static_cast<long>(clock.subseconds().count()), 3);
}

std::string format_utc_millis(std::int64_t millis) {
  std::string out;
  append_utc_millis(out, millis);
  return out;
}

}  // namespace notes
