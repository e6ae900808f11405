/*
 * Runs queued closures on a lazily created GLib pool of four workers; spawn_task copies each
 * closure to the heap and run_task frees it after running it.
 */
#include "shell/gtk/task_pool.h"

#include <glib.h>

namespace shell::gtk {
namespace {

constexpr int worker_count = 4;

void run_task(gpointer data, gpointer) {
  auto* task = static_cast<std::function<void()>*>(data);
  (*task)();
  delete task;
}

GThreadPool* pool() {
  static GThreadPool* instance = g_thread_pool_new(run_task, nullptr, worker_count, FALSE, nullptr);
  return instance;
}

}  // namespace

void spawn_task(std::function<void()> task) {
  g_thread_pool_push(pool(), new std::function<void()>(std::move(task)), nullptr);
}

}  // namespace shell::gtk
