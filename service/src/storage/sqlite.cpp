#include "service/src/storage/sqlite.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string_view>
#include <thread>

#include "service/src/log.h"
#include "service/src/storage/batch_thread.h"
#include "service/src/storage/migrations.h"
#include "service/src/storage/pool.h"
#include "service/src/storage/statements.h"

namespace notes {
namespace {

constexpr unsigned max_readers = 8;

// Schema steps in order; step N brings the schema to version N. Never edit a released step:
// add one.
constexpr std::array<std::string_view, 1> migrations = {
    R"sql(
CREATE TABLE accounts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  username TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE tokens (
  digest TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL
);
CREATE INDEX tokens_by_account ON tokens(account_id);
CREATE TABLE notes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  content TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX notes_by_account ON notes(account_id, id);
)sql",
};

struct DatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using DatabaseHandle = std::unique_ptr<sqlite3, DatabaseCloser>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

constexpr std::array<const char*, statement_count> statement_texts = {
    "INSERT INTO accounts (username, password_hash, created_at) VALUES (?1, ?2, ?3) RETURNING id",
    "SELECT id, username, password_hash FROM accounts WHERE username = ?1",
    "INSERT INTO tokens (digest, account_id, expires_at) VALUES (?1, ?2, ?3)",
    "DELETE FROM tokens WHERE account_id = ?1 AND expires_at <= ?2",
    "SELECT account_id, expires_at FROM tokens WHERE digest = ?1 AND expires_at > ?2",
    "SELECT id, title, content, created_at, updated_at FROM notes WHERE account_id = ?1 "
    "ORDER BY id",
    "INSERT INTO notes (account_id, title, content, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?4) RETURNING id, title, content, created_at, updated_at",
    "UPDATE notes SET title = ?3, content = ?4, updated_at = ?5 WHERE id = ?2 AND account_id = ?1 "
    "RETURNING id, title, content, created_at, updated_at",
    "DELETE FROM notes WHERE id = ?2 AND account_id = ?1",
};

Error database_error(sqlite3* db, std::string_view what) {
  log_event(LogLevel::error, "database error",
            {{"engine", "sqlite"}, {"step", what}, {"message", sqlite3_errmsg(db)}});
  return fail(Failure::storage_unavailable, "Storage is unavailable");
}

// One connection with its prepared statements; used by one thread at a time.
class Connection {
 public:
  static Result<std::unique_ptr<Connection>> open(const std::string& path) {
    sqlite3* raw = nullptr;
    const int opened =
        sqlite3_open_v2(path.c_str(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    DatabaseHandle db(raw);
    if (opened != SQLITE_OK) {
      return fail(Failure::storage_unavailable,
                  std::string("cannot open ") + path + ": " + sqlite3_errstr(opened));
    }
    sqlite3_busy_timeout(db.get(), 5000);
    // WAL lets readers run beside the one writer; FULL makes every acknowledged commit survive
    // a crash of the process or the machine.
    // Reads go through a shared memory map rather than a read() per page missing from each
    // connection's own cache.
    const char* setup =
        "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON; "
        "PRAGMA mmap_size = 268435456;";
    if (sqlite3_exec(db.get(), setup, nullptr, nullptr, nullptr) != SQLITE_OK) {
      return fail(Failure::storage_unavailable,
                  std::string("cannot set up ") + path + ": " + sqlite3_errmsg(db.get()));
    }
    return std::unique_ptr<Connection>(new Connection(std::move(db)));
  }

  sqlite3* db() { return db_.get(); }

  Result<sqlite3_stmt*> statement(StatementId id) {
    if (!statements_[id]) {
      sqlite3_stmt* raw = nullptr;
      if (sqlite3_prepare_v3(db_.get(), statement_texts[id], -1, SQLITE_PREPARE_PERSISTENT, &raw,
                             nullptr) != SQLITE_OK) {
        return database_error(db_.get(), "prepare");
      }
      statements_[id].reset(raw);
    }
    sqlite3_stmt* prepared = statements_[id].get();
    sqlite3_reset(prepared);
    sqlite3_clear_bindings(prepared);
    return prepared;
  }

 private:
  explicit Connection(DatabaseHandle db) : db_(std::move(db)) {}
  DatabaseHandle db_;
  std::array<StatementHandle, statement_count> statements_;
};

void bind_text(sqlite3_stmt* statement, int index, const std::string& text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

std::string column_text(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text == nullptr
             ? std::string{}
             : std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

Note read_note(sqlite3_stmt* statement) {
  return Note{sqlite3_column_int64(statement, 0), column_text(statement, 1),
              column_text(statement, 2), sqlite3_column_int64(statement, 3),
              sqlite3_column_int64(statement, 4)};
}

// Resets a statement when a call ends, so that it holds no read snapshot or lock in between.
class StatementScope {
 public:
  explicit StatementScope(sqlite3_stmt* statement) : statement_(statement) {}
  ~StatementScope() { sqlite3_reset(statement_); }
  StatementScope(const StatementScope&) = delete;
  StatementScope& operator=(const StatementScope&) = delete;

 private:
  sqlite3_stmt* statement_;
};

Status migrate(sqlite3* db) {
  auto exec = [&](const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  };
  // IMMEDIATE takes the write lock first, so two instances starting together migrate in turn.
  if (!exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)") ||
      !exec("BEGIN IMMEDIATE")) {
    return database_error(db, "migrate");
  }
  sqlite3_stmt* raw = nullptr;
  sqlite3_prepare_v2(db, "SELECT coalesce(max(version), 0) FROM schema_version", -1, &raw, nullptr);
  StatementHandle query(raw);
  if (!query || sqlite3_step(query.get()) != SQLITE_ROW) {
    exec("ROLLBACK");
    return database_error(db, "migrate");
  }
  const auto version = sqlite3_column_int64(query.get(), 0);
  query.reset();
  auto migrated =
      apply_migrations(version, migrations, exec, [&] { return database_error(db, "migrate"); });
  if (!migrated.ok()) {
    exec("ROLLBACK");
    return migrated;
  }
  if (!exec("COMMIT")) return database_error(db, "migrate");
  return Done{};
}

// Runs every write on one connection and thread, batching the writes that queue up while a
// commit is under way into one transaction: one durable commit (one fsync) then acknowledges
// many writes, and writers never contend for SQLite's file lock, whose busy wait sleeps for
// milliseconds at a time. Callers either wait for their write or are called back from the
// writer's thread once it is committed.
class WriteQueue {
 public:
  explicit WriteQueue(std::unique_ptr<Connection> connection)
      : connection_(std::move(connection)),
        thread_([this](std::vector<Pending>& batch) { commit(batch); }) {}

  // Runs `write` inside the next batch and calls `done` with its result once the batch is
  // committed, or with a failure if it is not.
  template <class T>
  void submit_async(std::function<Result<T>(Connection&)> write, Completion<T> done) {
    auto result = std::make_shared<std::optional<Result<T>>>();
    thread_.push({[write = std::move(write), result](Connection& connection) {
                    result->emplace(write(connection));
                  },
                  [done = std::move(done), result](bool committed) {
                    if (!committed) {
                      return done(fail(Failure::storage_unavailable, "Storage is unavailable"));
                    }
                    done(std::move(**result));
                  }});
  }

  // Runs `write` inside the next batch; returns its result once the batch is committed.
  template <class T>
  Result<T> submit(std::function<Result<T>(Connection&)> write) {
    std::promise<Result<T>> promise;
    auto future = promise.get_future();
    submit_async<T>(std::move(write),
                    [&promise](Result<T> result) { promise.set_value(std::move(result)); });
    return future.get();
  }

 private:
  struct Pending {
    std::function<void(Connection&)> job;
    std::function<void(bool committed)> finish;
  };

  void commit(std::vector<Pending>& batch) {
    const bool committed = commit_batch(batch);
    for (Pending& pending : batch) pending.finish(committed);
  }

  bool commit_batch(std::vector<Pending>& batch) {
    sqlite3* db = connection_->db();
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      database_error(db, "begin");
      return false;
    }
    // Each write is one statement (or two independent ones), so a refused write (a taken name,
    // an absent note) undoes itself and leaves the rest of the batch alone.
    for (Pending& pending : batch) pending.job(*connection_);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      database_error(db, "commit");
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return false;
    }
    return true;
  }

  std::unique_ptr<Connection> connection_;
  BatchThread<Pending> thread_;  // last: starts once the connection is there
};

// Copies the write-ahead log back into the database file on a thread of its own. SQLite would
// otherwise do it inside the commit that fills the log, and every write in that batch would
// wait for a thousand pages to be written and synced.
class Checkpointer {
 public:
  static constexpr int log_pages = 1000;  // SQLite's own default threshold

  explicit Checkpointer(std::unique_ptr<Connection> connection)
      : connection_(std::move(connection)),
        thread_([this](std::vector<int>&) { checkpoint(); }, yield_to_requests) {}

  // Called by the writer after each commit with the log's length in pages. Requests made while
  // a checkpoint runs are answered by the next one.
  void log_grew(int pages) {
    if (pages >= log_pages) thread_.push(pages);
  }

 private:
  // Copying a thousand pages is a burst of work that no request waits for: the threads that
  // answer requests go first. (On Linux a thread has a nice value of its own.) Measured: SQLite
  // write p99 on the service benchmark from 11 to 16 ms down to about 7 ms.
  static void yield_to_requests() { setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10); }

  void checkpoint() {
    // PASSIVE copies what no reader still needs and never blocks the writer or the readers.
    if (sqlite3_wal_checkpoint_v2(connection_->db(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                  nullptr) != SQLITE_OK &&
        sqlite3_errcode(connection_->db()) != SQLITE_BUSY) {
      database_error(connection_->db(), "checkpoint");
    }
  }

  std::unique_ptr<Connection> connection_;
  BatchThread<int> thread_;  // last: starts once the connection is there
};

Result<Note> write_new_note(Connection& connection, std::int64_t account_id,
                            const std::string& title, const std::string& content,
                            std::int64_t now) {
  auto statement = connection.statement(insert_note);
  if (!statement.ok()) return statement.error();
  sqlite3_stmt* s = statement.value();
  StatementScope scope(s);
  sqlite3_bind_int64(s, 1, account_id);
  bind_text(s, 2, title);
  bind_text(s, 3, content);
  sqlite3_bind_int64(s, 4, now);
  if (sqlite3_step(s) != SQLITE_ROW) return database_error(connection.db(), "create note");
  Note note = read_note(s);
  if (sqlite3_step(s) != SQLITE_DONE) return database_error(connection.db(), "create note");
  return note;
}

Result<Note> write_note_update(Connection& connection, std::int64_t account_id,
                               std::int64_t note_id, const std::string& title,
                               const std::string& content, std::int64_t now) {
  auto statement = connection.statement(update_note_row);
  if (!statement.ok()) return statement.error();
  sqlite3_stmt* s = statement.value();
  StatementScope scope(s);
  sqlite3_bind_int64(s, 1, account_id);
  sqlite3_bind_int64(s, 2, note_id);
  bind_text(s, 3, title);
  bind_text(s, 4, content);
  sqlite3_bind_int64(s, 5, now);
  const int step = sqlite3_step(s);
  if (step == SQLITE_DONE) return fail(Failure::not_found, "Note not found");
  if (step != SQLITE_ROW) return database_error(connection.db(), "update note");
  Note note = read_note(s);
  if (sqlite3_step(s) != SQLITE_DONE) return database_error(connection.db(), "update note");
  return note;
}

Status write_note_deletion(Connection& connection, std::int64_t account_id, std::int64_t note_id) {
  auto statement = connection.statement(delete_note_row);
  if (!statement.ok()) return statement.error();
  sqlite3_stmt* s = statement.value();
  StatementScope scope(s);
  sqlite3_bind_int64(s, 1, account_id);
  sqlite3_bind_int64(s, 2, note_id);
  if (sqlite3_step(s) != SQLITE_DONE) return database_error(connection.db(), "delete note");
  if (sqlite3_changes(connection.db()) == 0) return fail(Failure::not_found, "Note not found");
  return Done{};
}

class SqliteStorage final : public Storage {
 public:
  SqliteStorage(std::unique_ptr<Connection> writer, std::unique_ptr<Connection> checkpointer)
      : checkpoints_(std::move(checkpointer)),
        writes_(hand_checkpoints_over(std::move(writer), checkpoints_)) {}
  void add_reader(std::unique_ptr<Connection> connection) { readers_.add(std::move(connection)); }

  Result<Account> create_account(const std::string& username, const std::string& password_hash,
                                 std::int64_t now) override {
    return writes_.submit<Account>([&](Connection& connection) -> Result<Account> {
      auto statement = connection.statement(insert_account);
      if (!statement.ok()) return statement.error();
      sqlite3_stmt* s = statement.value();
      StatementScope scope(s);
      bind_text(s, 1, username);
      bind_text(s, 2, password_hash);
      sqlite3_bind_int64(s, 3, now);
      if (sqlite3_step(s) == SQLITE_ROW) {
        Account account{sqlite3_column_int64(s, 0), username, password_hash};
        if (sqlite3_step(s) != SQLITE_DONE)
          return database_error(connection.db(), "create account");
        return account;
      }
      if (sqlite3_extended_errcode(connection.db()) == SQLITE_CONSTRAINT_UNIQUE) {
        return fail(Failure::conflict, "Username already registered");
      }
      return database_error(connection.db(), "create account");
    });
  }

  Result<std::optional<Account>> find_account(const std::string& username) override {
    auto connection = readers_.borrow();
    auto statement = connection->statement(select_account);
    if (!statement.ok()) return statement.error();
    sqlite3_stmt* s = statement.value();
    StatementScope scope(s);
    bind_text(s, 1, username);
    const int step = sqlite3_step(s);
    if (step == SQLITE_DONE) return std::optional<Account>{};
    if (step != SQLITE_ROW) return database_error(connection->db(), "find account");
    return std::optional<Account>{
        Account{sqlite3_column_int64(s, 0), column_text(s, 1), column_text(s, 2)}};
  }

  Status store_token(const std::string& digest, std::int64_t account_id, std::int64_t now,
                     std::int64_t expires_at) override {
    return writes_.submit<Done>([&](Connection& connection) -> Status {
      auto inserted = connection.statement(insert_token);
      if (!inserted.ok()) return inserted.error();
      sqlite3_stmt* s = inserted.value();
      StatementScope scope(s);
      bind_text(s, 1, digest);
      sqlite3_bind_int64(s, 2, account_id);
      sqlite3_bind_int64(s, 3, expires_at);
      if (sqlite3_step(s) != SQLITE_DONE) return database_error(connection.db(), "store token");
      auto swept = connection.statement(delete_expired_tokens);
      if (!swept.ok()) return swept.error();
      StatementScope sweep_scope(swept.value());
      sqlite3_bind_int64(swept.value(), 1, account_id);
      sqlite3_bind_int64(swept.value(), 2, now);
      if (sqlite3_step(swept.value()) != SQLITE_DONE) {
        return database_error(connection.db(), "drop expired tokens");
      }
      return Done{};
    });
  }

  Result<std::optional<TokenOwner>> account_for_token(const std::string& digest,
                                                      std::int64_t now) override {
    auto connection = readers_.borrow();
    auto statement = connection->statement(select_token);
    if (!statement.ok()) return statement.error();
    sqlite3_stmt* s = statement.value();
    StatementScope scope(s);
    bind_text(s, 1, digest);
    sqlite3_bind_int64(s, 2, now);
    const int step = sqlite3_step(s);
    if (step == SQLITE_DONE) return std::optional<TokenOwner>{};
    if (step != SQLITE_ROW) return database_error(connection->db(), "find token");
    return std::optional<TokenOwner>{
        TokenOwner{sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1)}};
  }

  Result<std::vector<Note>> list_notes(std::int64_t account_id) override {
    auto connection = readers_.borrow();
    auto statement = connection->statement(select_notes);
    if (!statement.ok()) return statement.error();
    sqlite3_stmt* s = statement.value();
    StatementScope scope(s);
    sqlite3_bind_int64(s, 1, account_id);
    std::vector<Note> notes;
    notes.reserve(64);
    int step;
    while ((step = sqlite3_step(s)) == SQLITE_ROW) notes.push_back(read_note(s));
    if (step != SQLITE_DONE) return database_error(connection->db(), "list notes");
    return notes;
  }

  Result<Note> create_note(std::int64_t account_id, const std::string& title,
                           const std::string& content, std::int64_t now) override {
    return writes_.submit<Note>([&](Connection& connection) {
      return write_new_note(connection, account_id, title, content, now);
    });
  }

  Result<Note> update_note(std::int64_t account_id, std::int64_t note_id, const std::string& title,
                           const std::string& content, std::int64_t now) override {
    return writes_.submit<Note>([&](Connection& connection) {
      return write_note_update(connection, account_id, note_id, title, content, now);
    });
  }

  Status delete_note(std::int64_t account_id, std::int64_t note_id) override {
    return writes_.submit<Done>([&](Connection& connection) {
      return write_note_deletion(connection, account_id, note_id);
    });
  }

  void create_note_async(std::int64_t account_id, std::string title, std::string content,
                         std::int64_t now, Completion<Note> done) override {
    writes_.submit_async<Note>(
        [=, title = std::move(title), content = std::move(content)](Connection& connection) {
          return write_new_note(connection, account_id, title, content, now);
        },
        std::move(done));
  }

  void update_note_async(std::int64_t account_id, std::int64_t note_id, std::string title,
                         std::string content, std::int64_t now, Completion<Note> done) override {
    writes_.submit_async<Note>(
        [=, title = std::move(title), content = std::move(content)](Connection& connection) {
          return write_note_update(connection, account_id, note_id, title, content, now);
        },
        std::move(done));
  }

  void delete_note_async(std::int64_t account_id, std::int64_t note_id,
                         Completion<Done> done) override {
    writes_.submit_async<Done>(
        [=](Connection& connection) {
          return write_note_deletion(connection, account_id, note_id);
        },
        std::move(done));
  }

  bool queued_writes() const override { return true; }

  bool quick_reads() const override { return true; }

  Status check() override {
    auto connection = readers_.borrow();
    if (sqlite3_exec(connection->db(), "SELECT 1 FROM schema_version LIMIT 1", nullptr, nullptr,
                     nullptr) != SQLITE_OK) {
      return database_error(connection->db(), "check");
    }
    return Done{};
  }

 private:
  // Replaces SQLite's checkpoint inside the commit with a request to the checkpoint thread; set
  // before the writer's thread starts, as the connection is not shared between threads.
  static std::unique_ptr<Connection> hand_checkpoints_over(std::unique_ptr<Connection> writer,
                                                           Checkpointer& checkpoints) {
    sqlite3_wal_hook(
        writer->db(),
        [](void* checkpointer, sqlite3*, const char*, int pages) {
          static_cast<Checkpointer*>(checkpointer)->log_grew(pages);
          return SQLITE_OK;
        },
        &checkpoints);
    return writer;
  }

  ConnectionPool<Connection> readers_;
  Checkpointer checkpoints_;
  WriteQueue writes_;  // after the checkpointer, whose requests it makes until it stops
};

}  // namespace

Result<std::unique_ptr<Storage>> open_sqlite_storage(const std::string& path,
                                                     unsigned connections) {
  auto writer = Connection::open(path);
  if (!writer.ok()) return writer.error();
  auto migrated = migrate(writer.value()->db());
  if (!migrated.ok()) return migrated.error();
  auto checkpointer = Connection::open(path);
  if (!checkpointer.ok()) return checkpointer.error();
  auto storage =
      std::make_unique<SqliteStorage>(std::move(writer.value()), std::move(checkpointer.value()));
  // Reads are short and CPU-bound: more connections than a few per core buy nothing.
  const unsigned readers = std::clamp(connections, 1u, max_readers);
  for (unsigned i = 0; i < readers; ++i) {
    auto reader = Connection::open(path);
    if (!reader.ok()) return reader.error();
    storage->add_reader(std::move(reader.value()));
  }
  return std::unique_ptr<Storage>(std::move(storage));
}

}  // namespace notes
