/*
 * Reads typed named arguments from a call and builds the bridge's error texts. Each typed getter
 * goes through member, which finds the key or reports a missing key or a bytes payload. The getter
 * then checks the JSON type and, on a mismatch, names the value it found through
 * describe_json_value. Every failure is an ArgResult with no value and the full error text, ready
 * to send as the reply.
 */
#include "shell/core/call_args.h"

#include <charconv>
#include <cmath>

namespace shell {
namespace {

// Shortest round-trip digits without exponent, always with a decimal point: 5.0, 0.1, 1e20 as
// 100000000000000000000.0.
std::string format_float(double value) {
  char buffer[512];
  // When the fixed form does not fit, to_chars reports an error and std::to_string's six-decimal
  // text is used instead.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return std::to_string(value);
  std::string text(buffer, end);
  // Whole values get a trailing .0, so 5 gives 5.0. inf and nan come out bare because they are not
  // finite.
  if (std::isfinite(value) && text.find('.') == std::string::npos) text += ".0";
  return text;
}

template <typename T>
ArgResult<T> failed(std::string text) {
  return {std::nullopt, std::move(text)};
}

}  // namespace

std::string describe_json_value(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    case Type::discarded:
      return "unit value";
    case Type::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Type::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Type::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Type::number_float:
      return "floating point `" + format_float(value.get<double>()) + "`";
    case Type::string:
      // dump() quotes and escapes the text, so the value x becomes string "x".
      return "string " + value.dump();
    case Type::array:
    case Type::binary:
      return "sequence";
    case Type::object:
      return "map";
  }
  return "unit value";
}

std::string ArgReader::error(std::string_view key, std::string_view detail) const {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command_).append("`: ").append(detail);
  return text;
}

std::string ArgReader::type_error(std::string_view key, const nlohmann::json& value,
                                  std::string_view expected) const {
  std::string detail = "invalid type: " + describe_json_value(value) + ", expected ";
  return error(key, detail.append(expected));
}

ArgResult<const nlohmann::json*> ArgReader::member(std::string_view key, bool required) const {
  const auto* object = std::get_if<nlohmann::json>(&args_);
  // Bytes arguments have no keys, so every keyed read of a bytes payload fails here, even an
  // optional one.
  if (!object) {
    std::string detail = "command ";
    detail.append(command_).append(" expected a value for key ").append(key);
    return failed<const nlohmann::json*>(
        error(key, detail + " but the IPC call used a bytes payload"));
  }
  // A JSON value that is not an object counts as having no members: optional reads get nullptr and
  // required ones report the key as missing.
  if (object->is_object()) {
    auto found = object->find(key);
    if (found != object->end()) return {&*found, {}};
  }
  if (!required) return {nullptr, {}};
  std::string detail = "command ";
  detail.append(command_).append(" missing required key ").append(key);
  // With key path and command open this gives: invalid args `path` for command `open`: command
  // open missing required key path.
  return failed<const nlohmann::json*>(error(key, detail));
}

ArgResult<std::string> ArgReader::string(std::string_view key, std::string_view expected) const {
  auto found = member(key, true);
  if (!found) return failed<std::string>(found.error);
  if (!(*found)->is_string()) return failed<std::string>(type_error(key, **found, expected));
  return {(*found)->get<std::string>(), {}};
}

ArgResult<std::optional<std::string>> ArgReader::optional_string(std::string_view key) const {
  using Result = std::optional<std::string>;
  auto found = member(key, false);
  if (!found) return failed<Result>(found.error);
  // An explicit null counts the same as an absent key.
  if (!*found || (*found)->is_null()) return {Result{}, {}};
  if (!(*found)->is_string()) return failed<Result>(type_error(key, **found, "a string"));
  return {Result{(*found)->get<std::string>()}, {}};
}

ArgResult<bool> ArgReader::boolean(std::string_view key) const {
  auto found = member(key, true);
  if (!found) return failed<bool>(found.error);
  if (!(*found)->is_boolean()) return failed<bool>(type_error(key, **found, "a boolean"));
  return {(*found)->get<bool>(), {}};
}

ArgResult<double> ArgReader::number(std::string_view key) const {
  auto found = member(key, true);
  if (!found) return failed<double>(found.error);
  // Integers are accepted too and converted to double; a string "5" fails with expected f64.
  if (!(*found)->is_number()) return failed<double>(type_error(key, **found, "f64"));
  return {(*found)->get<double>(), {}};
}

ArgResult<std::int64_t> ArgReader::integer(std::string_view key) const {
  auto found = member(key, true);
  if (!found) return failed<std::int64_t>(found.error);
  // Floats are rejected even when whole: 5.0 gives invalid type: floating point `5.0`, expected
  // i64.
  if (!(*found)->is_number_integer()) {
    return failed<std::int64_t>(type_error(key, **found, "i64"));
  }
  return {(*found)->get<std::int64_t>(), {}};
}

ArgResult<std::optional<std::int64_t>> ArgReader::optional_integer(std::string_view key) const {
  using Result = std::optional<std::int64_t>;
  auto found = member(key, false);
  if (!found) return failed<Result>(found.error);
  if (!*found || (*found)->is_null()) return {Result{}, {}};
  if (!(*found)->is_number_integer()) return failed<Result>(type_error(key, **found, "i64"));
  return {Result{(*found)->get<std::int64_t>()}, {}};
}

ArgResult<std::vector<std::string>> ArgReader::strings(std::string_view key) const {
  using Result = std::vector<std::string>;
  auto found = member(key, true);
  if (!found) return failed<Result>(found.error);
  if (!(*found)->is_array()) return failed<Result>(type_error(key, **found, "a sequence"));
  Result values;
  for (const auto& item : **found) {
    // The first non-string element stops the read, and the error names that element's value, not
    // the array.
    if (!item.is_string()) return failed<Result>(type_error(key, item, "a string"));
    values.push_back(item.get<std::string>());
  }
  return {std::move(values), {}};
}

ArgResult<nlohmann::json> ArgReader::any(std::string_view key) const {
  auto found = member(key, false);
  if (!found) return failed<nlohmann::json>(found.error);
  // An absent key reads as JSON null and a present null is returned unchanged, so the two cannot
  // be told apart.
  return {*found ? **found : nlohmann::json(), {}};
}

}  // namespace shell
