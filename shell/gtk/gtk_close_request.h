#pragma once
#include <string>

#include "shell/gtk/gtk_window.h"

namespace shell::gtk {

// Makes a close request on the window run `script` (an async function body) in its page first:
// the window stays until the script's promise settles, or at most until the deadline, and is then
// destroyed. Any failure of the script (an exception, a page still loading, a crashed web process)
// closes the window too. With an empty script the window closes at once, as GTK does by default.
void run_script_before_close(const AppWindow& window, const std::string& script);

}  // namespace shell::gtk
