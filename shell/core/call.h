#pragma once
// One command-bridge invocation and its single answer.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

namespace shell {

// Arguments of a call: normally a JSON object of named arguments; a call may carry raw bytes.
using CallArgs = std::variant<nlohmann::json, std::vector<unsigned char>>;

// The answer to a call: a JSON value on success, or an error value (always a JSON string here).
struct Reply {
  bool ok = true;
  nlohmann::json value;

  static Reply success(nlohmann::json v) { return {true, std::move(v)}; }
  static Reply failure(std::string text) { return {false, nlohmann::json(std::move(text))}; }
};

// Delivers the reply to the caller. Called at most once per call.
using Responder = std::function<void(Reply)>;

// Scope entries that the caller's grants give a plugin command (pointers into the permission
// tables, which outlive every call). Empty for application commands.
struct CallScope {
  std::vector<const nlohmann::json*> allow;
  std::vector<const nlohmann::json*> deny;
};

struct Call {
  std::string command;  // as the handler sees it: the bare name, or the plugin's own command name
  CallArgs args;
  Responder respond;
  CallScope scope;
};

// A command handler answers whether it handled the call. One that returns true has sent, or will
// send, exactly one reply; one that returns false has sent nothing.
using CommandHandler = std::function<bool(Call&)>;

}  // namespace shell
