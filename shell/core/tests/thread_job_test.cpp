/*
 * Drives run_joined with a spawner that runs the body on a plain std::thread and joins it. It
 * checks each of the three outcomes: a normal result, an exception inside the job and a thread
 * that cannot be created.
 */
#include "shell/core/thread_job.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <thread>

namespace shell {
namespace {

// 1 << 20 is 1048576 bytes, but std_thread_spawner ignores both fields, so here only the name
// matters, through the failure report.
const ThreadSettings settings{"job-thread", 1 << 20};

// Runs the body on a real thread; stack size and name are the backend's business.
std::optional<std::string> std_thread_spawner(const ThreadSettings&,
                                              const std::function<void()>& body) {
  // Joining before returning is what lets run_joined read the outcome its body wrote by reference.
  std::thread(body).join();
  return std::nullopt;
}

TEST(RunJoined, ResultOfTheJobComesBackToTheCaller) {
  std::ostringstream report;
  std::thread::id job_thread;
  auto outcome = run_joined<std::string>(
      settings,
      [&] {
        job_thread = std::this_thread::get_id();
        return std::string("context");
      },
      std_thread_spawner, report);
  EXPECT_EQ(outcome.value, "context");
  EXPECT_FALSE(outcome.job_failed);
  EXPECT_FALSE(outcome.spawn_error);
  EXPECT_NE(job_thread, std::this_thread::get_id());
  // A job that finishes normally writes nothing to the report.
  EXPECT_EQ(report.str(), "");
}

TEST(RunJoined, ExceptionInTheJobIsReportedByTheThreadAndNeverCrossesTheJoin) {
  std::ostringstream report;
  auto outcome = run_joined<int>(
      settings, []() -> int { throw std::runtime_error("version does not parse"); },
      std_thread_spawner, report);
  EXPECT_TRUE(outcome.job_failed);
  EXPECT_FALSE(outcome.value);
  EXPECT_EQ(report.str(), "thread 'job-thread' failed: version does not parse\n");
}

TEST(RunJoined, ThreadThatCannotBeCreatedNeverRunsTheJob) {
  std::ostringstream report;
  bool ran = false;
  auto outcome = run_joined<int>(
      settings, [&] { return ran = true, 1; },
      [](const ThreadSettings&, const std::function<void()>&) {
        // Returns an error without ever calling the body, as a failed thread creation would.
        return std::optional<std::string>("Resource temporarily unavailable");
      },
      report);
  EXPECT_EQ(outcome.spawn_error, "Resource temporarily unavailable");
  EXPECT_FALSE(ran);
  EXPECT_FALSE(outcome.value);
  EXPECT_FALSE(outcome.job_failed);
}

}  // namespace
}  // namespace shell
