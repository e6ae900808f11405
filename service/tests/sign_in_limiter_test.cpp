#include "service/src/sign_in_limiter.h"

#include <gtest/gtest.h>

namespace notes {
namespace {

TEST(SignInLimiter, LimitsAttemptsPerNameAndPerAddressWithinTheWindow) {
  SignInLimiter limiter(/*per_name=*/3, /*per_address=*/5, /*window_millis=*/1000);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.begin_attempt("ann", "10.0.0.1", 100));
  EXPECT_FALSE(limiter.begin_attempt("ann", "10.0.0.1", 200));
  EXPECT_FALSE(limiter.begin_attempt("ann", "10.0.0.2", 200)) << "the name is limited anywhere";

  EXPECT_TRUE(limiter.begin_attempt("bob", "10.0.0.1", 200));
  EXPECT_TRUE(limiter.begin_attempt("cat", "10.0.0.1", 200));
  EXPECT_FALSE(limiter.begin_attempt("dan", "10.0.0.1", 300)) << "the address reached its limit";
  EXPECT_TRUE(limiter.begin_attempt("dan", "10.0.0.3", 300));

  // The window counts from the first failure; once it has passed, both may try again.
  EXPECT_FALSE(limiter.begin_attempt("ann", "10.0.0.2", 1099));
  EXPECT_TRUE(limiter.begin_attempt("ann", "10.0.0.2", 1100));
  EXPECT_TRUE(limiter.begin_attempt("eve", "10.0.0.1", 1200));
}

TEST(SignInLimiter, ParallelAttemptsCannotPassTheLimitTogether) {
  // Attempts that have begun and not yet ended count: the fourth is refused even though none of
  // the first three has been answered.
  SignInLimiter limiter(3, 100, 1000);
  int allowed = 0;
  for (int i = 0; i < 10; ++i) allowed += limiter.begin_attempt("ann", "10.0.0.1", 0);
  EXPECT_EQ(allowed, 3);
}

TEST(SignInLimiter, SuccessClearsTheNameAndTakesBackItsOwnAddressCount) {
  SignInLimiter limiter(2, 3, 1000);
  EXPECT_TRUE(limiter.begin_attempt("ann", "10.0.0.1", 0));
  EXPECT_TRUE(limiter.begin_attempt("ann", "10.0.0.1", 0));
  EXPECT_FALSE(limiter.begin_attempt("ann", "10.0.0.9", 10));
  EXPECT_TRUE(limiter.begin_attempt("bob", "10.0.0.1", 10));  // the address's third attempt
  limiter.record_success("bob", "10.0.0.1");                  // bob's was right: it does not count
  EXPECT_TRUE(limiter.begin_attempt("cat", "10.0.0.1", 10));
  EXPECT_FALSE(limiter.begin_attempt("dan", "10.0.0.1", 10)) << "ann's two failures still count";
  limiter.record_success("ann", "10.0.0.7");
  EXPECT_TRUE(limiter.begin_attempt("ann", "10.0.0.9", 10));
}

}  // namespace
}  // namespace notes
