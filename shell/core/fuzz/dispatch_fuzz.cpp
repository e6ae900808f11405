// Arbitrary calls through dispatch with the generated tables, the real greet handler and the link
// opener (whose system side only counts): every call with the right key gets exactly one reply,
// every other call none.
//
// Input: flags byte, then command name, "\0", then the arguments (JSON text, or raw bytes when
// flag bit 0 is set). Flag bit 1 makes the key wrong; bit 2 makes the page remote.

#include <cstdlib>
#include <string>

#include "host/src/greet.h"
#include "shell/core/dispatch.h"
#include "shell/core/opener.h"

namespace {

constexpr const char* key = "Hello+World^0123456:";

const shell::PermissionTables& tables() {
  static const shell::PermissionTables instance = shell::make_permission_tables();
  return instance;
}

const std::vector<shell::Plugin>& plugins() {
  static const std::vector<shell::Plugin> instance{shell::make_opener_plugin(
      {[](const std::string&, const std::optional<std::string>&) { return shell::SystemResult{}; },
       [](const std::string&, const std::optional<std::string>&) { return shell::SystemResult{}; },
       [](const std::vector<std::string>&) { return shell::SystemResult{}; },
       [](std::function<void()> task) { task(); }},
      {true})};
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t end = rest.find('\0');
  std::string command = rest.substr(0, end);
  std::string payload = end == std::string::npos ? "" : rest.substr(end + 1);

  shell::CallArgs args;
  if (flags & 1) {
    args = std::vector<unsigned char>(payload.begin(), payload.end());
  } else {
    args = nlohmann::json::parse(payload, nullptr, false);
  }
  const bool right_key = !(flags & 2);
  auto origin =
      (flags & 4) ? shell::PageOrigin::remote_page(payload) : shell::PageOrigin::local_page();
  int replies = 0;
  shell::IncomingCall call{command,
                           std::move(args),
                           right_key ? key : command,
                           origin,
                           "main",
                           "main",
                           [&](shell::Reply reply) {
                             ++replies;
                             if (!reply.ok && !reply.value.is_string()) std::abort();
                           }};
  static const shell::CommandHandler greet = host::handle_app_command;
  auto outcome = shell::dispatch_call({key, &tables(), &plugins(), &greet}, std::move(call));
  const bool dropped = outcome == shell::DispatchOutcome::dropped;
  if (dropped != (right_key ? false : command != key)) std::abort();
  if (replies != (dropped ? 0 : 1)) std::abort();
  return 0;
}
