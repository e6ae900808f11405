/*
 * Formats the newline-ended report that run_joined writes when an exception ends a job's thread.
 */
#include "shell/core/thread_job.h"

namespace shell {

std::string thread_failure_report(std::string_view thread_name, std::string_view what) {
  std::string text = "thread '";
  text += thread_name;
  text += "' failed: ";
  text += what;
  text += '\n';
  return text;
}

}  // namespace shell
