#pragma once
#include <functional>
#include <optional>
#include <string>

#include "shell/core/thread_job.h"

namespace shell::gtk {

// Runs `body` on a new POSIX thread with exactly `settings.stack_size` bytes of stack and the name
// `settings.name` (at most 15 bytes on Linux), then joins it. Returns the system's error
// description when the thread cannot be created.
std::optional<std::string> spawn_and_join(const ThreadSettings& settings,
                                          const std::function<void()>& body);

}  // namespace shell::gtk
