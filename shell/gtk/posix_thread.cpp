#include "shell/gtk/posix_thread.h"

#include <pthread.h>

#include <cstring>
#include <memory>

namespace shell::gtk {

namespace {

// Linux keeps 16 bytes of thread name, the terminating NUL included.
constexpr std::size_t max_thread_name = 15;

struct ThreadStart {
  const std::string* name;
  const std::function<void()>* body;
};

void* thread_main(void* argument) {
  auto* start = static_cast<ThreadStart*>(argument);
  // Named from inside, so the name is in place before any of the body runs.
  pthread_setname_np(pthread_self(), start->name->c_str());
  (*start->body)();
  return nullptr;
}

struct AttrDeleter {
  void operator()(pthread_attr_t* attr) const { pthread_attr_destroy(attr); }
};

}  // namespace

std::optional<std::string> spawn_and_join(const ThreadSettings& settings,
                                          const std::function<void()>& body) {
  if (settings.name.size() > max_thread_name) return std::string(std::strerror(ERANGE));
  pthread_attr_t attr_storage;
  if (int error = pthread_attr_init(&attr_storage)) return std::string(std::strerror(error));
  std::unique_ptr<pthread_attr_t, AttrDeleter> attr(&attr_storage);
  if (int error = pthread_attr_setstacksize(attr.get(), settings.stack_size)) {
    return std::string(std::strerror(error));
  }
  ThreadStart start{&settings.name, &body};
  pthread_t thread;
  if (int error = pthread_create(&thread, attr.get(), thread_main, &start)) {
    return std::string(std::strerror(error));
  }
  pthread_join(thread, nullptr);
  return std::nullopt;
}

}  // namespace shell::gtk
