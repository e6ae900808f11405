#pragma once
// The application's command handler. It holds no state and answers one command, `greet`.

#include "shell/core/call.h"

namespace host {

// Replies to `greet` (always returning true); returns false for any other name, sending nothing.
bool handle_app_command(shell::Call& call);

}  // namespace host
