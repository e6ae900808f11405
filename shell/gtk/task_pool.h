#pragma once
// The shell's asynchronous runtime: a small pool of worker threads for plugin commands that must
// not block the main thread (opening URLs, file manager calls).

#include <functional>

namespace shell::gtk {

// Queues `task` to a worker; the pool is created on first use and lives for the process.
void spawn_task(std::function<void()> task);

}  // namespace shell::gtk
