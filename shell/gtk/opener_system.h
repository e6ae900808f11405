#pragma once
// The link opener's system side on Linux: GIO's default handlers, programs started without a
// shell, and the freedesktop file manager interface on the session bus.

#include "shell/core/opener.h"

namespace shell::gtk {

// The actions run on the shell's task pool.
OpenerSystem linux_opener_system();

}  // namespace shell::gtk
