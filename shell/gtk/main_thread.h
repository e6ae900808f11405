#pragma once
// Running work on the main thread from any thread: WebKit and GTK objects may only be touched
// there.

#include <functional>

namespace shell::gtk {

bool on_main_thread();
// Runs `work` at once when called on the main thread, else queues it to the main loop.
void run_on_main_thread(std::function<void()> work);

}  // namespace shell::gtk
