#pragma once
// A plugin: a named group of commands ("plugin:<name>|<command>") plus scripts it adds to every
// document before the page's own scripts.

#include <string>
#include <vector>

#include "shell/core/call.h"

namespace shell {

struct Plugin {
  std::string name;
  std::vector<std::string> init_scripts;
  CommandHandler handle;  // sees Call::command as the plugin's own command name
};

}  // namespace shell
