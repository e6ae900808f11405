/*
 * Answers the `greet` command by reading its `name` argument and replying with a greeting, or with
 * the reader's error when the argument cannot be read.
 */
#include "host/src/greet.h"

#include "shell/core/call_args.h"

namespace host {

bool handle_app_command(shell::Call& call) {
  if (call.command != "greet") return false;
  auto name = shell::ArgReader("greet", call.args).string("name", "a borrowed string");
  if (!name) {
    call.respond(shell::Reply::failure(name.error));
    // True even on failure: the command was recognised and answered.
    return true;
  }
  call.respond(
      shell::Reply::success("Hello, " + *name + "! This greeting comes from the native host."));
  return true;
}

}  // namespace host
