// plugin:path|... : path text operations and the user's folders after the XDG base directory and
// user-dirs conventions.

#include <glib.h>

#include "shell/core/path_text.h"
#include "shell/gtk/commands_internal.h"

namespace shell::gtk {
namespace {

using nlohmann::json;

// g_get_user_special_dir gives null when the user-dirs setting for that folder is missing, and
// that becomes nullopt.
std::optional<std::string> special(GUserDirectory which) {
  const char* dir = g_get_user_special_dir(which);
  return dir ? std::optional<std::string>(dir) : std::nullopt;
}

// Folder of the running executable, read from the /proc/self/exe link; nullopt if the link cannot
// be read.
std::optional<std::string> executable_folder() {
  g_autofree char* target = g_file_read_link("/proc/self/exe", nullptr);
  return target ? std::optional<std::string>(dirname_of(target)) : std::nullopt;
}

// Maps a folder name to a path. Only the user-dirs folders, executable, resource and unknown names
// can give nullopt. The app* names append `identifier`, so appConfig gives <config
// dir>/<identifier> and appLog gives <state dir>/<identifier>/logs.
std::optional<std::string> directory(const std::string& name, const std::string& identifier) {
  auto in_app = [&](const char* base) { return join_paths({base, identifier}); };
  if (name == "audio") return special(G_USER_DIRECTORY_MUSIC);
  if (name == "cache") return g_get_user_cache_dir();
  if (name == "config") return g_get_user_config_dir();
  // data and localData name the same folder here, as do appData and appLocalData, and executable
  // and resource.
  if (name == "data" || name == "localData") return g_get_user_data_dir();
  if (name == "desktop") return special(G_USER_DIRECTORY_DESKTOP);
  if (name == "document") return special(G_USER_DIRECTORY_DOCUMENTS);
  if (name == "download") return special(G_USER_DIRECTORY_DOWNLOAD);
  if (name == "picture") return special(G_USER_DIRECTORY_PICTURES);
  if (name == "public") return special(G_USER_DIRECTORY_PUBLIC_SHARE);
  if (name == "template") return special(G_USER_DIRECTORY_TEMPLATES);
  if (name == "video") return special(G_USER_DIRECTORY_VIDEOS);
  if (name == "home") return g_get_home_dir();
  if (name == "runtime") return g_get_user_runtime_dir();
  if (name == "temp") return g_get_tmp_dir();
  if (name == "executable" || name == "resource") return executable_folder();
  if (name == "appConfig") return in_app(g_get_user_config_dir());
  if (name == "appData" || name == "appLocalData") return in_app(g_get_user_data_dir());
  if (name == "appCache") return in_app(g_get_user_cache_dir());
  if (name == "appLog") return join_paths({g_get_user_state_dir(), identifier, "logs"});
  return std::nullopt;
}

// Answers the folder for "directory" joined with the optional "path"; an unknown name or an absent
// user folder is an error.
CommandResult resolve_directory(CommandGroupState& state, const ArgReader& args) {
  auto name = args.string("directory");
  if (!name) return error(name.error);
  auto path = args.optional_string("path");
  if (!path) return error(path.error);
  auto folder = directory(*name, state.context->config.identity.identifier);
  if (!folder) return error("unknown path: no folder for `" + *name + "` on this system");
  return value(join_paths({*folder, path->value_or("")}));
}

// Joins the current working directory with each of "paths" in order.
CommandResult resolve(CommandGroupState&, const ArgReader& args) {
  auto paths = args.strings("paths");
  if (!paths) return error(paths.error);
  // g_autofree frees the string from g_get_current_dir at scope end.
  g_autofree char* current = g_get_current_dir();
  std::vector<std::string> parts{current};
  parts.insert(parts.end(), paths->begin(), paths->end());
  return value(join_paths(parts));
}

// Wraps an operation on a single "path" argument as a command.
Command on_path(std::function<CommandResult(const std::string&)> answer) {
  return [answer = std::move(answer)](CommandGroupState&, const ArgReader& args) {
    auto path = args.string("path");
    return path ? answer(*path) : error(path.error);
  };
}

}  // namespace

Plugin path_commands(SharedState state) {
  std::map<std::string, Command> commands = {
      {"resolve_directory", resolve_directory},
      {"resolve", resolve},
      {"join",
       [](CommandGroupState&, const ArgReader& args) {
         auto paths = args.strings("paths");
         return paths ? value(join_paths(*paths)) : error(paths.error);
       }},
      {"normalize", on_path([](const std::string& p) { return value(normalize_path(p)); })},
      {"dirname", on_path([](const std::string& p) { return value(dirname_of(p)); })},
      {"basename", on_path([](const std::string& p) { return value(basename_of(p)); })},
      {"extname", on_path([](const std::string& p) {
         auto extension = extension_of(p);
         // A path without an extension answers an error, not null.
         return extension ? value(*extension) : error("the path has no extension: " + p);
       })},
      {"is_absolute", on_path([](const std::string& p) { return value(p.starts_with('/')); })},
  };
  return command_group("path", std::move(state), std::move(commands));
}

}  // namespace shell::gtk
