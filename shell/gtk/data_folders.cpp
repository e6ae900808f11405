/*
 * Builds the web view's data and cache folder paths under the user's XDG folders for one
 * application, creating only the data folder, and turns a failure to create it into readable text.
 */
#include "shell/gtk/data_folders.h"

#include <glib.h>

#include <cerrno>
#include <cstring>

namespace shell::gtk {

std::variant<DataFolders, FolderError> prepare_data_folders(const std::string& identifier) {
  g_autofree char* data = g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr);
  g_autofree char* cache = g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr);
  // Mode 0700 keeps the profile readable by the user alone; a folder that already exists is
  // accepted.
  if (g_mkdir_with_parents(data, 0700) != 0) {
    return FolderError{std::string("cannot create the web view data folder ") + data + ": " +
                       std::strerror(errno)};
  }
  return DataFolders{data, cache};
}

}  // namespace shell::gtk
