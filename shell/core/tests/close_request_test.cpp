#include "shell/core/close_request.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(CloseRequest, ScriptStartsOnTheFirstRequestOnly) {
  CloseRequest close;
  EXPECT_TRUE(close.requested());
  EXPECT_FALSE(close.requested());
  EXPECT_FALSE(close.requested());
}

TEST(CloseRequest, NothingClosesBeforeTheRequest) {
  CloseRequest close;
  EXPECT_FALSE(close.settled());
  EXPECT_FALSE(close.deadline_passed());
  EXPECT_TRUE(close.requested());
}

// Whichever of settling and the deadline comes first closes the window; the other does nothing,
// and a request after that neither restarts the script nor closes again.
TEST(CloseRequest, FirstOfSettledAndDeadlineClosesExactlyOnce) {
  struct Case {
    const char* name;
    bool settle_first;
  };
  for (const Case& row : {Case{"settled first", true}, Case{"deadline first", false}}) {
    SCOPED_TRACE(row.name);
    CloseRequest close;
    ASSERT_TRUE(close.requested());
    EXPECT_FALSE(close.requested()) << "a second request while the script runs";
    EXPECT_TRUE(row.settle_first ? close.settled() : close.deadline_passed());
    EXPECT_FALSE(close.settled());
    EXPECT_FALSE(close.deadline_passed());
    EXPECT_FALSE(close.requested());
    EXPECT_FALSE(close.settled());
  }
}

}  // namespace
}  // namespace shell
