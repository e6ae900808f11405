#pragma once
// Text rules shared by the request handler: UTF-8 checks, form decoding, JSON output and times.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace notes {

// Whether `text` is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Number of code points in valid UTF-8 text.
std::size_t count_code_points(std::string_view utf8);

// Decodes an application/x-www-form-urlencoded body into its fields; the first occurrence of a
// name wins. Empty when the encoding is broken (a bad percent escape) or a name or value is not
// valid UTF-8 after decoding.
std::optional<std::map<std::string, std::string>> decode_form(std::string_view body);

// Appends `text` as a JSON string literal (quotes included). The text must be valid UTF-8.
void append_json_string(std::string& out, std::string_view text);

// The media type of a Content-Type value, lower-cased, parameters and spaces dropped.
std::string media_type(std::string_view content_type);

// A decimal note id: digits only, no sign, no leading zero, at least 1, fits in 63 bits.
// Empty for anything else; `overflow` tells a well-formed number too large to be an id.
struct ParsedId {
  std::optional<std::int64_t> id;
  bool overflow = false;
};
ParsedId parse_note_id(std::string_view text);

// Milliseconds since the Unix epoch as an RFC 3339 UTC time with milliseconds.
std::string format_utc_millis(std::int64_t millis);
void append_utc_millis(std::string& out, std::int64_t millis);

}  // namespace notes
