#pragma once
// Running one job on a dedicated, named thread with a fixed stack size, and waiting for it. The
// thread itself comes from the platform backend; this part decides what a failed job looks like.

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace shell {

struct ThreadSettings {
  std::string name;        // seen by debuggers and in the thread's fatal-error report
  std::size_t stack_size;  // bytes, exactly
};

// Starts `body` on a new thread made from `settings` and joins it. Returns the system's error
// description when the thread cannot be created (then `body` never runs), nothing otherwise.
using SpawnAndJoin =
    std::function<std::optional<std::string>(const ThreadSettings&, const std::function<void()>&)>;

template <class T>
struct JoinedJob {
  std::optional<T> value;                  // the job's result when it finished normally
  std::optional<std::string> spawn_error;  // set when the thread could not be created
  bool job_failed = false;  // the job ended in an exception, already reported by the thread
};

// The report a thread writes about the exception that ended its job.
std::string thread_failure_report(std::string_view thread_name, std::string_view what);

// Runs `job` on its own thread and waits for it. An exception that escapes the job is reported on
// `report` from inside the thread (it is the thread's own account of the failure) and turns into
// `job_failed`; it never crosses to the joining thread.
template <class T>
JoinedJob<T> run_joined(const ThreadSettings& settings, const std::function<T()>& job,
                        const SpawnAndJoin& spawn_and_join, std::ostream& report) {
  JoinedJob<T> outcome;
  auto body = [&] {
    try {
      outcome.value.emplace(job());
    } catch (const std::exception& error) {
      report << thread_failure_report(settings.name, error.what()) << std::flush;
      outcome.job_failed = true;
    } catch (...) {
      report << thread_failure_report(settings.name, "unknown exception") << std::flush;
      outcome.job_failed = true;
    }
  };
  outcome.spawn_error = spawn_and_join(settings, body);
  return outcome;
}

}  // namespace shell
