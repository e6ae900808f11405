#pragma once
// The link opener plugin ("opener"): open_url, open_path and reveal_item_in_dir, each checked
// against the call's scope and then run as a task off the main thread.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/core/plugin.h"

namespace shell {

// An error text to reply with, or nothing on success.
using SystemResult = std::optional<std::string>;

// What the opener asks of the system. The three actions run inside `spawn`'s tasks.
struct OpenerSystem {
  // `with` is empty for the system's default handler of the URL's scheme.
  std::function<SystemResult(const std::string& url, const std::optional<std::string>& with)>
      open_url;
  std::function<SystemResult(const std::string& path, const std::optional<std::string>& with)>
      open_path;
  std::function<SystemResult(const std::vector<std::string>& paths)> reveal_items;
  // Runs a task on the asynchronous runtime; the task replies from there.
  std::function<void(std::function<void()>)> spawn;
};

struct OpenerSettings {
  bool intercept_links = true;  // adds the link interception script to every document
};

Plugin make_opener_plugin(OpenerSystem system, OpenerSettings settings);

// Items grouped by their parent folder, in the order the folders first appear; the paths are
// absolute and canonical.
using FolderItems = std::vector<std::pair<std::string, std::vector<std::string>>>;
FolderItems group_by_parent(const std::vector<std::string>& paths);

}  // namespace shell
