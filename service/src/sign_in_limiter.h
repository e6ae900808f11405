#pragma once
// Counts failed sign-ins per user name and per client address over a fixed window, so that
// guessing passwords stops after a few tries. In memory: each service instance counts its own.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace notes {

class SignInLimiter {
 public:
  SignInLimiter(unsigned per_name, unsigned per_address, std::int64_t window_millis);

  // Whether a sign-in for this name from this address may be tried now. An allowed attempt is
  // counted as a failure at once, so that attempts made in parallel cannot pass the limit
  // together; a correct password takes it back.
  bool begin_attempt(const std::string& name, const std::string& address, std::int64_t now_millis);
  // A correct password clears the name's count and takes back the address's count of this
  // attempt.
  void record_success(const std::string& name, const std::string& address);

 private:
  struct Window {
    std::int64_t started = 0;
    unsigned failures = 0;
  };
  using Table = std::unordered_map<std::string, Window>;

  bool under_limit(Table& table, const std::string& key, unsigned limit, std::int64_t now);
  void count(Table& table, const std::string& key, std::int64_t now);
  void forget_expired(Table& table, std::int64_t now);

  const unsigned per_name_;
  const unsigned per_address_;
  const std::int64_t window_millis_;
  std::mutex mutex_;
  Table by_name_;
  Table by_address_;
};

}  // namespace notes
