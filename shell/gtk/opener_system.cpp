/*
 * Carries out the link opener's system actions on Linux. A URL or path goes either to a named
 * program started with posix_spawnp or to GIO's default handler, and reveal requests go to the
 * file manager over the session D-Bus. Each action returns std::nullopt on success or an error
 * text. Spawn failures, missing paths and GIO launch or bus errors all carry an "(os error N)"
 * suffix. linux_opener_system bundles the three actions with spawn_task for the core opener.
 */
#include "shell/gtk/opener_system.h"

#include <gio/gio.h>
#include <spawn.h>

#include <cerrno>
#include <cstring>

#include "shell/gtk/glib_ptr.h"
#include "shell/gtk/task_pool.h"

// Passing environ lets the started program inherit this process's environment.
extern char** environ;

namespace shell::gtk {
namespace {

std::string os_error(int number) {
  return std::string(std::strerror(number)) + " (os error " + std::to_string(number) + ")";
}

// GIO reports its own error codes; the common ones are given their system error numbers.
int errno_of(const GError* error) {
  // Errors from any other domain all count as EIO.
  if (error->domain != G_IO_ERROR) return EIO;
  switch (error->code) {
    case G_IO_ERROR_NOT_FOUND:
      return ENOENT;
    case G_IO_ERROR_PERMISSION_DENIED:
      return EACCES;
    case G_IO_ERROR_NOT_SUPPORTED:
      return EOPNOTSUPP;
    case G_IO_ERROR_INVALID_ARGUMENT:
      return EINVAL;
    default:
      return EIO;
  }
}

std::string gio_error(GError* error) {
  std::string text =
      std::string(error->message) + " (os error " + std::to_string(errno_of(error)) + ")";
  // This consumes the error, so callers must not touch it afterwards.
  g_error_free(error);
  return text;
}

void reap(GPid pid, gint, gpointer) { g_spawn_close_pid(pid); }

// The program is looked up on PATH and gets `argument` as its one argument; no shell is involved,
// so nothing in the argument is interpreted.
SystemResult start_program(const std::string& program, const std::string& argument) {
  pid_t pid = 0;
  // posix_spawnp takes non-const char pointers, so the strings are copied into buffers that
  // outlive the call.
  std::string name = program;
  std::string arg = argument;
  char* argv[] = {name.data(), arg.data(), nullptr};
  int failure = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  // posix_spawnp returns the error number itself rather than setting errno.
  if (failure != 0) return os_error(failure);
  // Collected by the main loop when it exits; the opener never waits for it.
  g_child_watch_add(pid, reap, nullptr);
  return std::nullopt;
}

SystemResult open_with_default(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return gio_error(error);
  return std::nullopt;
}

SystemResult open_url(const std::string& url, const std::optional<std::string>& with) {
  return with ? start_program(*with, url) : open_with_default(url);
}

SystemResult open_path(const std::string& path, const std::optional<std::string>& with) {
  if (with) return start_program(*with, path);
  // Without a program, the path becomes a file URI, so files use the same default-handler route as
  // URLs.
  ObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  g_autofree char* uri = g_file_get_uri(file.get());
  return open_with_default(uri);
}

SystemResult reveal_items(const std::vector<std::string>& paths) {
  std::vector<std::string> canonical;
  for (const std::string& path : paths) {
    // Relative paths are resolved against the current directory, and the first missing path fails
    // the whole call before any file manager window opens.
    g_autofree char* full = g_canonicalize_filename(path.c_str(), nullptr);
    if (!g_file_test(full, G_FILE_TEST_EXISTS)) return os_error(ENOENT);
    canonical.emplace_back(full);
  }
  GError* error = nullptr;
  ObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!bus) return gio_error(error);
  // One file manager window per folder, with that folder's items selected.
  for (const auto& [folder, items] : group_by_parent(canonical)) {
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    for (const std::string& item : items) {
      g_autofree char* uri = g_filename_to_uri(item.c_str(), nullptr, nullptr);
      // An item that cannot become a URI is skipped without an error.
      if (uri) g_variant_builder_add(&uris, "s", uri);
    }
    // The second argument is an empty startup id, and each folder's call blocks for up to 10000
    // ms.
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (!reply) {
      std::string text = error->message;
      g_error_free(error);
      // A D-Bus failure returns the bare message without the os error suffix, and folders already
      // shown stay shown.
      return text;
    }
    g_variant_unref(reply);
  }
  return std::nullopt;
}

}  // namespace

OpenerSystem linux_opener_system() { return {open_url, open_path, reveal_items, spawn_task}; }

}  // namespace shell::gtk
