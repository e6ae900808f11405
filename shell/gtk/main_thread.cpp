/*
 * Runs a callback on the thread that owns GLib's default main context. On that thread it runs at
 * once; from any other thread a heap copy is handed to the context to run once.
 */
#include "shell/gtk/main_thread.h"

#include <glib.h>

namespace shell::gtk {
namespace {

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

// GLib calls this after the one-shot source ends, freeing the heap copy.
void destroy(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

void run_on_main_thread(std::function<void()> work) {
  if (on_main_thread()) return work();
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_once,
                             new std::function<void()>(std::move(work)), destroy);
}

}  // namespace shell::gtk
