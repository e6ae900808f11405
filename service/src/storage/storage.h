#pragma once
// The one interface both database engines implement, with the same schema and behaviour.
// Every method is safe to call from several threads at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service/src/result.h"

namespace notes {

struct Account {
  std::int64_t id = 0;
  std::string username;
  std::string password_hash;
};

struct TokenOwner {
  std::int64_t account_id = 0;
  std::int64_t expires_at = 0;  // milliseconds since the Unix epoch
};

struct Note {
  std::int64_t id = 0;
  std::string title;
  std::string content;
  std::int64_t created_at = 0;  // milliseconds since the Unix epoch
  std::int64_t updated_at = 0;
};

// Receives the result of a write once it is durable (or has failed); may run on another thread.
template <class T>
using Completion = std::function<void(Result<T>)>;

class Storage {
 public:
  virtual ~Storage() = default;

  // conflict when the name is taken.
  virtual Result<Account> create_account(const std::string& username,
                                         const std::string& password_hash, std::int64_t now) = 0;
  virtual Result<std::optional<Account>> find_account(const std::string& username) = 0;

  // Stores a new token and drops the account's expired ones.
  virtual Status store_token(const std::string& digest, std::int64_t account_id, std::int64_t now,
                             std::int64_t expires_at) = 0;
  // The account a token digest belongs to, if it has not expired at `now`.
  virtual Result<std::optional<TokenOwner>> account_for_token(const std::string& digest,
                                                              std::int64_t now) = 0;

  // The account's notes, oldest first.
  virtual Result<std::vector<Note>> list_notes(std::int64_t account_id) = 0;
  virtual Result<Note> create_note(std::int64_t account_id, const std::string& title,
                                   const std::string& content, std::int64_t now) = 0;
  // not_found when the note is absent or belongs to another account.
  virtual Result<Note> update_note(std::int64_t account_id, std::int64_t note_id,
                                   const std::string& title, const std::string& content,
                                   std::int64_t now) = 0;
  virtual Status delete_note(std::int64_t account_id, std::int64_t note_id) = 0;

  // The same note writes without blocking the caller until the commit: an engine that commits
  // on a thread of its own calls `done` from there. By default they run the blocking ones.
  virtual void create_note_async(std::int64_t account_id, std::string title, std::string content,
                                 std::int64_t now, Completion<Note> done) {
    done(create_note(account_id, title, content, now));
  }
  virtual void update_note_async(std::int64_t account_id, std::int64_t note_id, std::string title,
                                 std::string content, std::int64_t now, Completion<Note> done) {
    done(update_note(account_id, note_id, title, content, now));
  }
  virtual void delete_note_async(std::int64_t account_id, std::int64_t note_id,
                                 Completion<Done> done) {
    done(delete_note(account_id, note_id));
  }

  // Whether reads are answered locally in microseconds (an embedded database) rather than over
  // a network round trip; such reads may run on the network threads.
  virtual bool quick_reads() const { return false; }
  // Whether the asynchronous note writes above only queue the write and return at once, so that
  // a network thread may call them.
  virtual bool queued_writes() const { return false; }

  // Whether the database answers; for the health endpoint.
  virtual Status check() = 0;
};

// Opens the database a URL names (sqlite://PATH or postgresql://...), creating or migrating its
// schema. `connections` bounds the connections kept open.
Result<std::unique_ptr<Storage>> open_storage(const std::string& url, unsigned connections);

}  // namespace notes
