/*
 * Tests TokenCache. An entry answers with its account only while the time is below its expiry. A
 * full cache drops an expired entry first; when every entry is still live, an older one is dropped
 * to make room for the newest.
 */
#include "service/src/token_cache.h"

#include <gtest/gtest.h>

namespace notes {
namespace {

TEST(TokenCache, AnswersOnlyUntilTheTokenExpires) {
  TokenCache cache(8);
  cache.remember("a", TokenOwner{7, 1000}, 0);
  EXPECT_EQ(cache.account_for("a", 999), 7);
  // Expiry is exclusive: at exactly 1000 the entry no longer answers.
  EXPECT_EQ(cache.account_for("a", 1000), std::nullopt);
  EXPECT_EQ(cache.account_for("b", 0), std::nullopt);
}

TEST(TokenCache, StaysWithinCapacityKeepingTheNewestEntry) {
  TokenCache cache(2);
  cache.remember("old", TokenOwner{1, 50}, 0);
  cache.remember("live", TokenOwner{2, 5000}, 0);
  cache.remember("new", TokenOwner{3, 5000}, 100);  // full: the expired entry goes first
  EXPECT_EQ(cache.account_for("live", 100), 2);
  EXPECT_EQ(cache.account_for("new", 100), 3);
  cache.remember("newer", TokenOwner{4, 5000}, 100);  // full of live entries
  EXPECT_EQ(cache.account_for("newer", 100), 4);
  // With both entries live, "live", the older one, was evicted to make room for "newer".
  EXPECT_EQ(cache.account_for("live", 100), std::nullopt);
}

}  // namespace
}  // namespace notes
