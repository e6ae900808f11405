#pragma once
// Errors as values: every fallible step returns a Result; the request handler maps a Failure to
// an HTTP status in one place.

#include <string>
#include <utility>
#include <variant>

namespace notes {

enum class Failure {
  invalid_input,        // the request's content is not acceptable
  unsupported_media,    // the body is not of the content type the route reads
  unauthorized,         // no valid token, or wrong name or password
  not_found,            // absent, or not the caller's
  conflict,             // a unique value is taken
  too_many_attempts,    // sign-in refused by the failure limiter
  busy,                 // a bounded resource is saturated; try again later
  storage_unavailable,  // the database failed
};

struct Error {
  Failure kind;
  std::string detail;  // shown to the client; never holds a secret or a note's text
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

struct Done {};
using Status = Result<Done>;

inline Error fail(Failure kind, std::string detail) { return Error{kind, std::move(detail)}; }

}  // namespace notes
