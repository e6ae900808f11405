#include "service/src/token_cache.h"

namespace notes {

std::optional<std::int64_t> TokenCache::account_for(const std::string& digest, std::int64_t now) {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(digest);
  if (found == entries_.end()) return std::nullopt;
  if (found->second.expires_at <= now) {
    entries_.erase(found);
    return std::nullopt;
  }
  return found->second.account_id;
}

void TokenCache::remember(const std::string& digest, const TokenOwner& owner, std::int64_t now) {
  std::lock_guard lock(mutex_);
  if (entries_.size() >= capacity_) {
    std::erase_if(entries_, [&](const auto& entry) { return entry.second.expires_at <= now; });
    // Still full of live tokens: start over rather than track recency on every hit.
    if (entries_.size() >= capacity_) entries_.clear();
  }
  entries_.insert_or_assign(digest, owner);
}

}  // namespace notes
