/*
 * Tests PasswordHasher and the token helpers. Hashes of the same password differ, yet each
 * verifies only its exact password. With one hashing slot and no waiting, a second caller is
 * refused as busy, and hashing still works once the contention ends. Access tokens are distinct
 * 43-character texts, and malformed token texts get an empty digest.
 */
#include "service/src/passwords.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace notes {
namespace {

TEST(Passwords, HashesVerifyAndNeverRepeat) {
  PasswordHasher hasher(1, 8192, 2, 4);
  auto first = hasher.hash("correct horse");
  auto second = hasher.hash("correct horse");
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_TRUE(first.value().starts_with("$argon2id$"));
  EXPECT_NE(first.value(), second.value()) << "each hash has its own salt";
  EXPECT_TRUE(hasher.verify(first.value(), "correct horse").value());
  EXPECT_FALSE(hasher.verify(first.value(), "correct horsE").value());
  EXPECT_FALSE(hasher.verify_absent("correct horse").value());
}

TEST(Passwords, RefusesWhenEveryHashingSlotIsTakenAndNoWaitingIsAllowed) {
  // One slot, no waiting room: while one caller hashes, another is told to come back later.
  PasswordHasher hasher(3, 64 * 1024 * 1024, 1, 0);
  std::atomic<bool> stop{false};
  std::thread other([&] {
    while (!stop) {
      auto attempt = hasher.hash("other caller");
      if (!attempt.ok()) {
        EXPECT_EQ(attempt.error().kind, Failure::busy);
      }
    }
  });
  // The deadline bounds the loop, so the test fails instead of hanging if no refusal ever happens.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool refused = false;
  while (!refused && std::chrono::steady_clock::now() < deadline) {
    auto attempt = hasher.verify_absent("this caller");
    // Only a busy refusal counts; any other result means this caller got the slot, and it tries
    // again.
    refused = !attempt.ok() && attempt.error().kind == Failure::busy;
    // Leave the slot free for a moment so the other caller can take it.
    if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  stop = true;
  other.join();
  EXPECT_TRUE(refused);
  // A refusal must not leave the slot taken: after the other thread stops, hashing succeeds.
  EXPECT_TRUE(hasher.hash("after").ok());
}

TEST(Tokens, AreRandom256BitTextsWhoseDigestIsStable) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string token = new_access_token();
    // 256 bits at six bits per character need 43 characters.
    EXPECT_EQ(token.size(), 43u);
    EXPECT_EQ(token_digest(token).size(), 64u);
    EXPECT_EQ(token_digest(token), token_digest(token));
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 100u);
  for (const char* junk : {"", "short", "has space has space has space has space has", "é"}) {
    // Empty, short, space-filled or non-ASCII texts are not tokens, and each one gets an empty
    // digest.
    EXPECT_EQ(token_digest(junk), "") << junk;
  }
}

}  // namespace
}  // namespace notes
