#include "shell/gtk/posix_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace shell::gtk {
namespace {

constexpr std::size_t eight_mib = 8 * 1024 * 1024;

// 8 MiB is also glibc's usual default, so a smaller size shows the size is really applied. The
// smaller one goes first: glibc hands a joined thread's cached stack to a later thread that asks
// for less.
TEST(SpawnAndJoin, ThreadHasExactlyTheStackSizeAndNameAskedFor) {
  for (std::size_t asked : {std::size_t{3} * 1024 * 1024, eight_mib}) {
    SCOPED_TRACE(asked);
    std::size_t stack_size = 0;
    char name[16] = {};
    pthread_t body_thread{};
    auto error = spawn_and_join({"zav-context", asked}, [&] {
      pthread_attr_t attr;
      pthread_getattr_np(pthread_self(), &attr);
      pthread_attr_getstacksize(&attr, &stack_size);
      pthread_attr_destroy(&attr);
      pthread_getname_np(pthread_self(), name, sizeof name);
      body_thread = pthread_self();
    });
    EXPECT_FALSE(error);
    EXPECT_EQ(stack_size, asked);
    EXPECT_STREQ(name, "zav-context");
    EXPECT_FALSE(pthread_equal(body_thread, pthread_self()));
  }
}

TEST(SpawnAndJoin, NameLongerThanLinuxAllowsIsRefusedBeforeAnythingRuns) {
  bool ran = false;
  auto error = spawn_and_join({"sixteen-chars-xx", eight_mib}, [&] { ran = true; });
  EXPECT_TRUE(error);
  EXPECT_FALSE(ran);
}

// With the address space capped just above what the process already uses, the 8 MiB stack cannot
// be mapped: creation must fail with the system's reason and the body must not run.
TEST(SpawnAndJoinDeathTest, StackThatCannotBeMappedIsReportedNotRun) {
  auto starve_and_spawn = [] {
    std::ifstream status("/proc/self/status");
    std::string key;
    std::size_t used_kib = 0;
    while (status >> key && key != "VmSize:") status.ignore(1 << 10, '\n');
    status >> used_kib;
    rlim_t limit = (used_kib + 2048) * 1024;
    rlimit cap{limit, limit};
    setrlimit(RLIMIT_AS, &cap);
    bool ran = false;
    auto error = spawn_and_join({"zav-context", eight_mib}, [&] { ran = true; });
    std::fprintf(stderr, "error=%s ran=%d\n", error ? error->c_str() : "none", ran);
    std::exit(error && !ran ? 0 : 1);
  };
  EXPECT_EXIT(starve_and_spawn(), testing::ExitedWithCode(0),
              "error=Resource temporarily unavailable ran=0");
}

}  // namespace
}  // namespace shell::gtk
