/*
 * Builds the "opener" plugin, whose handler routes the three command names to functions. Each
 * function reads its arguments on the calling thread and replies at once when one is bad;
 * otherwise it hands spawn a task that checks the call's scope, acts, and replies. The
 * OpenerSystem is moved into one shared const object held by the handler and by every task, so it
 * outlives the handler's return while tasks still run. group_by_parent is a separate helper that
 * buckets paths by folder.
 */
#include "shell/core/opener.h"

#include <algorithm>
#include <memory>

#include "shell/core/call_args.h"
#include "shell/core/page_scripts.h"
#include "shell/core/url_scope.h"

namespace shell {
namespace {

using SharedSystem = std::shared_ptr<const OpenerSystem>;

Reply reply_of(const SystemResult& error) {
  // An empty result means success, and the reply value is JSON null.
  return error ? Reply::failure(*error) : Reply::success(nullptr);
}

struct Target {
  std::string text;  // the URL or path
  std::optional<std::string> with;
};

// Reads the target argument and the optional program; on a bad argument replies and gives nothing.
std::optional<Target> read_target(Call& call, const char* key) {
  // Both arguments are read before either is checked, and when both are bad the target's error is
  // the one sent.
  ArgReader args(call.command, call.args);
  auto text = args.string(key);
  auto with = args.optional_string("with");
  if (!text || !with) {
    call.respond(Reply::failure(text ? with.error : text.error));
    return std::nullopt;
  }
  return Target{*text, *with};
}

bool open_url(const SharedSystem& system, Call& call) {
  auto target = read_target(call, "url");
  // This returns true even after a bad argument: a reply has already gone, and false would make
  // dispatch send a second, not-found reply.
  if (!target) return true;
  // The task captures copies of what it needs, since it may run after the handler has returned.
  system->spawn([system, scope = call.scope, respond = call.respond, url = target->text,
                 with = target->with] {
    if (!open_url_allowed(scope, url, with)) return respond(Reply::failure(url_refusal(url, with)));
    // "inAppBrowser" asks for the default handler; there is no browser inside the window.
    const bool default_handler = !with || *with == "inAppBrowser";
    respond(reply_of(system->open_url(url, default_handler ? std::nullopt : with)));
  });
  return true;
}

bool open_path(const SharedSystem& system, Call& call) {
  auto target = read_target(call, "path");
  if (!target) return true;
  system->spawn([system, scope = call.scope, respond = call.respond, path = target->text,
                 with = target->with] {
    if (!open_path_allowed(scope, path, with)) {
      return respond(Reply::failure(path_refusal(path, with)));
    }
    respond(reply_of(system->open_path(path, with)));
  });
  return true;
}

bool reveal_item_in_dir(const SharedSystem& system, Call& call) {
  auto paths = ArgReader("reveal_item_in_dir", call.args).strings("paths");
  if (!paths) {
    call.respond(Reply::failure(paths.error));
    return true;
  }
  system->spawn([system, respond = call.respond, paths = *paths] {
    // An empty list is refused inside the task, so this reply also comes from the runtime.
    if (paths.empty()) return respond(Reply::failure("no items to reveal"));
    respond(reply_of(system->reveal_items(paths)));
  });
  return true;
}

}  // namespace

Plugin make_opener_plugin(OpenerSystem system, OpenerSettings settings) {
  auto shared = std::make_shared<const OpenerSystem>(std::move(system));
  Plugin plugin;
  plugin.name = "opener";
  if (settings.intercept_links) plugin.init_scripts.emplace_back(link_interception_script());
  // An unknown command returns false, so dispatch answers that the command was not found.
  plugin.handle = [shared](Call& call) {
    if (call.command == "open_url") return open_url(shared, call);
    if (call.command == "open_path") return open_path(shared, call);
    if (call.command == "reveal_item_in_dir") return reveal_item_in_dir(shared, call);
    return false;
  };
  return plugin;
}

// Example: {"/a/x", "/b/y", "/a/x", "/z", "n"} gives [("/a", {"/a/x"}), ("/b", {"/b/y"}), ("/",
// {"/z"}), (".", {"n"})]. Duplicates are kept once, an empty parent becomes "/", and a path
// without a slash goes under ".". Both lookups are linear scans, which keep the order of first
// appearance.
FolderItems group_by_parent(const std::vector<std::string>& paths) {
  FolderItems groups;
  for (const std::string& path : paths) {
    size_t slash = path.find_last_of('/');
    std::string parent = slash == std::string::npos ? "." : path.substr(0, slash);
    if (parent.empty()) parent = "/";
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const auto& entry) { return entry.first == parent; });
    if (group == groups.end()) group = groups.insert(groups.end(), {parent, {}});
    if (std::find(group->second.begin(), group->second.end(), path) == group->second.end()) {
      group->second.push_back(path);
    }
  }
  return groups;
}

}  // namespace shell
