// Checks the text rules against independent oracles: nlohmann's UTF-8 validation, a JSON
// round trip, and the C library's integer parsing.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "service/src/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  // Valid UTF-8 exactly when nlohmann accepts the bytes inside a JSON string.
  std::string raw_literal = "\"";
  for (const char c : input) {
    if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
      raw_literal += "\\u00";
      raw_literal += "0123456789abcdef"[(static_cast<unsigned char>(c) >> 4) & 0xF];
      raw_literal += "0123456789abcdef"[static_cast<unsigned char>(c) & 0xF];
    } else {
      raw_literal += c;
    }
  }
  raw_literal += '"';
  const bool valid = notes::is_valid_utf8(input);
  const auto parsed = nlohmann::json::parse(raw_literal, nullptr, false);
  if (valid == parsed.is_discarded()) std::abort();

  // Our JSON output of valid text reads back as the same text.
  if (valid) {
    std::string out;
    notes::append_json_string(out, input);
    const auto back = nlohmann::json::parse(out, nullptr, false);
    if (back.is_discarded() || back.get<std::string>() != input) std::abort();
  }

  // A decoded form holds only valid UTF-8.
  if (const auto form = notes::decode_form(input)) {
    for (const auto& [name, value] : *form) {
      if (!notes::is_valid_utf8(name) || !notes::is_valid_utf8(value)) std::abort();
    }
  }

  // An accepted id is the canonical decimal of a positive 63-bit integer.
  const auto id = notes::parse_note_id(input);
  if (id.id && (*id.id <= 0 || std::to_string(*id.id) != input)) std::abort();
  return 0;
}
