#pragma once
// Remembers which account a token digest belongs to, so that most requests skip the token
// lookup in the database. Exact, not merely fresh enough: a token never changes owner and is
// never revoked before it expires, and every entry keeps its expiry.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "service/src/storage/storage.h"

namespace notes {

class TokenCache {
 public:
  explicit TokenCache(std::size_t capacity) : capacity_(capacity) {}

  std::optional<std::int64_t> account_for(const std::string& digest, std::int64_t now);
  void remember(const std::string& digest, const TokenOwner& owner, std::int64_t now);

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::unordered_map<std::string, TokenOwner> entries_;
};

}  // namespace notes
