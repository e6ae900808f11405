#pragma once
// Argon2id password hashing with a bound on how many hashes run at once: each one takes tens of
// milliseconds and the configured memory, so an unbounded number would exhaust the machine.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "service/src/result.h"

namespace notes {

class PasswordHasher {
 public:
  // Callers beyond `concurrency` wait for a slot; beyond `max_waiting` waiters they get busy.
  PasswordHasher(std::uint64_t opslimit, std::size_t memlimit, unsigned concurrency,
                 unsigned max_waiting);

  Result<std::string> hash(std::string_view password);
  // Whether `password` matches `stored` (an encoded Argon2id hash).
  Result<bool> verify(const std::string& stored, std::string_view password);
  // Spends the time of a verification for a name that has no account, so that the answer's
  // timing does not tell which names exist. Always false.
  Result<bool> verify_absent(std::string_view password);

 private:
  class Slot;
  bool acquire();
  void release();

  const std::uint64_t opslimit_;
  const std::size_t memlimit_;
  const unsigned concurrency_;
  const unsigned max_waiting_;
  std::mutex mutex_;
  std::condition_variable freed_;
  unsigned running_ = 0;
  unsigned waiting_ = 0;
  std::string absent_hash_;
};

// A new access token: 256 random bits, base64url without padding.
std::string new_access_token();
// What the database keeps of a token: its BLAKE2b-256 digest in hex. Empty for a text that
// cannot be a token, so that junk never reaches the database.
std::string token_digest(std::string_view token);

}  // namespace notes
