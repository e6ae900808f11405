#include "host/src/lib.h"

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "generated_app_context.h"
#include "host/src/greet.h"
#include "shell/core/builder.h"
#include "shell/core/opener.h"
#include "shell/core/thread_job.h"
#include "shell/gtk/linux_random.h"
#include "shell/gtk/opener_system.h"
#include "shell/gtk/posix_thread.h"
#include "shell/gtk/run.h"
#include "shell/gtk/webkit_bridge.h"

namespace host {

namespace {

constexpr int fatal_exit_code = 101;

// Before the window closes, the page sends the save still waiting for its autosave timer and the
// shell waits for its saves to settle (for a bounded time), so the last words typed are not lost.
// A page without the function, or one still loading, closes at once.
constexpr const char* flush_saves_before_close =
    "if (typeof flushPendingSaves === \"function\") await flushPendingSaves();";

// The generated context constructor gets a stack of its own: its tables are built in place and
// must not depend on how much of the main thread's stack is left.
const shell::ThreadSettings context_thread{"zav-context", 8 * 1024 * 1024};

[[noreturn]] void fail(std::string_view message) {
  std::cerr << "fatal error: " << message << std::endl;
  std::exit(fatal_exit_code);
}

shell::AppContext construct_app_context() { return make_app_context(host_asset_bundle()); }

}  // namespace

void start_host() {
  std::optional<shell::Builder> builder = shell::Builder::create(shell::gtk::fill_random);
  if (!builder) fail("unable to draw the bridge key from the system's random source");

  builder->register_plugin(
      shell::make_opener_plugin(shell::gtk::linux_opener_system(), {.intercept_links = true}));
  builder->set_command_handler(handle_app_command);
  builder->set_before_close_script(flush_saves_before_close);

  auto context = shell::run_joined<shell::AppContext>(context_thread, construct_app_context,
                                                      shell::gtk::spawn_and_join, std::cerr);
  if (context.spawn_error) fail("unable to create thread with 8MiB stack: " + *context.spawn_error);
  if (!context.value) {
    // The thread has already reported why; end at once, without running any clean-up.
    std::cerr << "failed to create the generated application context" << std::endl;
    std::_Exit(fatal_exit_code);
  }

  std::string error = shell::gtk::run_application(std::move(*builder), std::move(*context.value),
                                                  {shell::gtk::attach_bridge});
  fail("error while running the application: " + error);
}

}  // namespace host
