#pragma once
#include <string>
#include <variant>

namespace shell::gtk {

struct DataFolders {
  std::string data;   // persistent profile: local storage, cookies
  std::string cache;  // disposable caches
};

struct FolderError {
  std::string description;
};

// The web view's folders for the application `identifier`: $XDG_DATA_HOME/<identifier> (created
// with its parents, since the profile must persist) and $XDG_CACHE_HOME/<identifier>. The cache
// folder is left to the engine to create.
std::variant<DataFolders, FolderError> prepare_data_folders(const std::string& identifier);

}  // namespace shell::gtk
