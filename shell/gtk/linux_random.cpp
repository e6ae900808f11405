/*
 * Calls getrandom in a loop until the buffer is full, because one call may return fewer bytes than
 * asked or be interrupted by a signal.
 */
#include "shell/gtk/linux_random.h"

#include <sys/random.h>

#include <cerrno>

namespace shell::gtk {

bool fill_random(std::span<unsigned char> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    ssize_t got = getrandom(buffer.data() + filled, buffer.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace shell::gtk
