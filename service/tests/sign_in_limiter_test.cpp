#include "service/src/sign_in_limiter.h"

#include <gtest/gtest.h>

namespace notes {
namespace {

TEST(SignInLimiter, LimitsFailuresPerNameAndPerAddressWithinTheWindow) {
  SignInLimiter limiter(/*per_name=*/3, /*per_address=*/5, /*window_millis=*/1000);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(limiter.allowed("ann", "10.0.0.1", 100));
    limiter.record_failure("ann", "10.0.0.1", 100);
  }
  EXPECT_FALSE(limiter.allowed("ann", "10.0.0.1", 200));
  EXPECT_FALSE(limiter.allowed("ann", "10.0.0.2", 200)) << "the name is limited from anywhere";
  EXPECT_TRUE(limiter.allowed("bob", "10.0.0.1", 200));

  limiter.record_failure("bob", "10.0.0.1", 200);
  limiter.record_failure("cat", "10.0.0.1", 200);
  EXPECT_FALSE(limiter.allowed("dan", "10.0.0.1", 300)) << "the address reached its limit";
  EXPECT_TRUE(limiter.allowed("dan", "10.0.0.3", 300));

  // The window counts from the first failure; once it has passed, both may try again.
  EXPECT_FALSE(limiter.allowed("ann", "10.0.0.2", 1099));
  EXPECT_TRUE(limiter.allowed("ann", "10.0.0.2", 1100));
  EXPECT_TRUE(limiter.allowed("dan", "10.0.0.1", 1200));
}

TEST(SignInLimiter, SuccessClearsTheNameButNotTheAddress) {
  SignInLimiter limiter(2, 3, 1000);
  limiter.record_failure("ann", "10.0.0.1", 0);
  limiter.record_failure("ann", "10.0.0.1", 0);
  EXPECT_FALSE(limiter.allowed("ann", "10.0.0.9", 10));
  limiter.record_success("ann");
  EXPECT_TRUE(limiter.allowed("ann", "10.0.0.9", 10));
  limiter.record_failure("bob", "10.0.0.1", 10);
  EXPECT_FALSE(limiter.allowed("ann", "10.0.0.1", 10));
}

}  // namespace
}  // namespace notes
