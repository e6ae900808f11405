#pragma once

namespace host {

// Starts the application: builder, command handler, the generated context (made on its own
// thread), then the window and the event loop. Never returns: the process ends with 0 when the
// window is closed, or with 101 after a fatal start-up error, reported on standard error.
[[noreturn]] void start_host();

}  // namespace host
