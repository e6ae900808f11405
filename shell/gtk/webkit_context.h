#pragma once
#include <webkit2/webkit2.h>

#include "shell/gtk/data_folders.h"
#include "shell/gtk/glib_ptr.h"
#include "shell/gtk/webkit_origin.h"

namespace shell::gtk {

// The engine's per-process state: where the profile lives and how requests are routed. An
// incognito context keeps nothing on disk; otherwise the profile is in `folders`.
ObjectPtr<WebKitWebContext> create_web_context(const DataFolders& folders, bool incognito,
                                               const LocalOriginServer& origin);

}  // namespace shell::gtk
