/*
 * Keeps two tables of fixed windows under one mutex, one keyed by user name and one by client
 * address. begin_attempt checks both tables before counting in either, so a refused attempt adds
 * nothing, and record_success undoes the count of an attempt that succeeded.
 */
#include "service/src/sign_in_limiter.h"

namespace notes {
namespace {
// Past this many tracked keys, expired entries are swept so the tables stay bounded.
constexpr std::size_t sweep_threshold = 100000;
}  // namespace

SignInLimiter::SignInLimiter(unsigned per_name, unsigned per_address, std::int64_t window_millis)
    : per_name_(per_name), per_address_(per_address), window_millis_(window_millis) {}

bool SignInLimiter::begin_attempt(const std::string& name, const std::string& address,
                                  std::int64_t now_millis) {
  std::lock_guard lock(mutex_);
  if (!under_limit(by_name_, name, per_name_, now_millis) ||
      !under_limit(by_address_, address, per_address_, now_millis)) {
    return false;
  }
  count(by_name_, name, now_millis);
  count(by_address_, address, now_millis);
  return true;
}

void SignInLimiter::record_success(const std::string& name, const std::string& address) {
  std::lock_guard lock(mutex_);
  by_name_.erase(name);
  if (const auto found = by_address_.find(address); found != by_address_.end()) {
    // Takes back only the one count this attempt's begin_attempt added; the entry is dropped once
    // no failures remain.
    if (--found->second.failures == 0) by_address_.erase(found);
  }
}

bool SignInLimiter::under_limit(Table& table, const std::string& key, unsigned limit,
                                std::int64_t now) {
  const auto found = table.find(key);
  if (found == table.end()) return true;
  // A window at least window_millis_ old has lapsed: erasing it here allows the attempt and lets
  // count start a fresh window.
  if (now - found->second.started >= window_millis_) {
    table.erase(found);
    return true;
  }
  // With limit 10, the tenth counted failure in a window makes this 10 < 10, so the eleventh
  // attempt is refused.
  return found->second.failures < limit;
}

void SignInLimiter::count(Table& table, const std::string& key, std::int64_t now) {
  // The sweep scans the whole table, so it runs only once the table holds sweep_threshold keys.
  if (table.size() >= sweep_threshold) forget_expired(table, now);
  Window& window = table[key];
  // A new entry (failures 0) or a lapsed window restarts at now, so each window is fixed from its
  // first failure rather than sliding.
  if (window.failures == 0 || now - window.started >= window_millis_) window = {now, 0};
  ++window.failures;
}

void SignInLimiter::forget_expired(Table& table, std::int64_t now) {
  std::erase_if(table,
                [&](const auto& entry) { return now - entry.second.started >= window_millis_; });
}

}  // namespace notes
