#pragma once
// Reading a call's named arguments, with the bridge's argument error texts:
//   invalid args `<key>` for command `<command>`: <detail>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/call.h"

namespace shell {

// A read argument, or the complete error text to reply with.
template <typename T>
struct ArgResult {
  std::optional<T> value;
  std::string error;

  explicit operator bool() const { return value.has_value(); }
  const T& operator*() const { return *value; }
  T& operator*() { return *value; }
  const T* operator->() const { return &*value; }
  T* operator->() { return &*value; }
};

// How an unexpected JSON value is named in errors: "unit value", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_json_value(const nlohmann::json& value);

class ArgReader {
 public:
  ArgReader(std::string_view command, const CallArgs& args) : command_(command), args_(args) {}

  // `expected` names the wanted type in the error, e.g. "a string".
  ArgResult<std::string> string(std::string_view key, std::string_view expected = "a string") const;
  ArgResult<std::optional<std::string>> optional_string(std::string_view key) const;
  ArgResult<bool> boolean(std::string_view key) const;
  ArgResult<double> number(std::string_view key) const;
  ArgResult<std::int64_t> integer(std::string_view key) const;
  ArgResult<std::optional<std::int64_t>> optional_integer(std::string_view key) const;
  ArgResult<std::vector<std::string>> strings(std::string_view key) const;
  // Any JSON value; `null` when absent.
  ArgResult<nlohmann::json> any(std::string_view key) const;

 private:
  // The member, nullptr when absent (and optional), or the error when missing or bytes.
  ArgResult<const nlohmann::json*> member(std::string_view key, bool required) const;
  std::string error(std::string_view key, std::string_view detail) const;
  std::string type_error(std::string_view key, const nlohmann::json& value,
                         std::string_view expected) const;

  std::string_view command_;
  const CallArgs& args_;
};

}  // namespace shell
