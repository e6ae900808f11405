/*
 * Hashes and checks passwords with libsodium's Argon2id, and makes and digests access tokens. Each
 * hash or verify first builds a Slot, which calls acquire when it is built and release when it is
 * destroyed, so a taken slot is given back on every return path. The constructor hashes a fixed
 * text once, so that verify_absent can later spend the cost of a real verification.
 */
#include "service/src/passwords.h"

#include <sodium.h>

#include <stdexcept>

namespace notes {

// Holds one of the owner's concurrency slots for a scope, and releases it only if acquire granted
// it.
class PasswordHasher::Slot {
 public:
  explicit Slot(PasswordHasher& owner) : owner_(owner), held_(owner.acquire()) {}
  ~Slot() {
    if (held_) owner_.release();
  }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
  bool held() const { return held_; }

 private:
  PasswordHasher& owner_;
  bool held_;
};

PasswordHasher::PasswordHasher(std::uint64_t opslimit, std::size_t memlimit, unsigned concurrency,
                               unsigned max_waiting)
    : opslimit_(opslimit),
      memlimit_(memlimit),
      concurrency_(concurrency == 0 ? 1 : concurrency),
      max_waiting_(max_waiting) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  // Hashing here also makes bad Argon2id limits throw at construction rather than at the first
  // sign-in.
  auto absent = hash("a password that no account has");
  if (!absent.ok()) throw std::runtime_error("cannot hash a password: " + absent.error().detail);
  absent_hash_ = std::move(absent.value());
}

bool PasswordHasher::acquire() {
  std::unique_lock lock(mutex_);
  if (running_ < concurrency_) {
    ++running_;
    return true;
  }
  // Example: with concurrency 4 and max_waiting 8, the fifth to twelfth concurrent callers wait,
  // and the thirteenth is refused at once.
  if (waiting_ >= max_waiting_) return false;
  ++waiting_;
  freed_.wait(lock, [&] { return running_ < concurrency_; });
  --waiting_;
  ++running_;
  return true;
}

void PasswordHasher::release() {
  {
    std::lock_guard lock(mutex_);
    --running_;
  }
  // Notifies after unlocking, so the woken waiter can take the mutex at once; one freed slot wakes
  // one waiter.
  freed_.notify_one();
}

Result<std::string> PasswordHasher::hash(std::string_view password) {
  Slot slot(*this);
  if (!slot.held()) return fail(Failure::busy, "Too many sign-ins at once, try again");
  char encoded[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(encoded, password.data(), password.size(), opslimit_, memlimit_,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    // Any non-zero return from libsodium is reported to the client as busy.
    return fail(Failure::busy, "Out of memory for password hashing, try again");
  }
  return std::string(encoded);
}

Result<bool> PasswordHasher::verify(const std::string& stored, std::string_view password) {
  Slot slot(*this);
  if (!slot.held()) return fail(Failure::busy, "Too many sign-ins at once, try again");
  return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

Result<bool> PasswordHasher::verify_absent(std::string_view password) {
  auto spent = verify(absent_hash_, password);
  if (!spent.ok()) return spent;
  return false;
}

std::string new_access_token() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  // 32 bytes take 43 base64url characters without padding; the macro's size also counts the
  // terminating NUL.
  char text[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(text, sizeof text, bytes, sizeof bytes,
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return text;
}

std::string token_digest(std::string_view token) {
  // Only the 43-character form that new_access_token makes is accepted.
  if (token.size() != 43) return {};
  for (const char c : token) {
    const bool base64url = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!base64url) return {};
  }
  unsigned char digest[32];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()),
                     token.size(), nullptr, 0);
  // Two hex digits per byte plus the NUL: 65 characters.
  char hex[sizeof digest * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

}  // namespace notes
