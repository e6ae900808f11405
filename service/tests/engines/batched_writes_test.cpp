// Note writes through each engine's batching writer, on a real database: SQLite in a temporary
// folder, or PostgreSQL in the cluster whose socket folder the state file names
// (NOTES_TEST_ENGINE=sqlite|postgres, NOTES_TEST_POSTGRES_STATE).
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <thread>

#include "service/src/storage/storage.h"

namespace notes {
namespace {

// Returns `otherwise` when the variable is unset.
std::string environment(const char* name, const char* otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : otherwise;
}

// Only the exact value "postgres" selects PostgreSQL; unset or any other value means SQLite.
bool on_postgres() { return environment("NOTES_TEST_ENGINE", "sqlite") == "postgres"; }

// Two random_device draws joined as decimal text. It names both the temporary folder and the
// PostgreSQL database, so concurrent runs do not share either.
std::string random_suffix() {
  std::random_device random;
  return std::to_string(random()) + std::to_string(random());
}

// A database no other test has touched.
std::string new_database_url(const std::filesystem::path& folder) {
  // SQLite needs only a file inside the test's own folder. PostgreSQL gets a freshly created
  // database on the cluster whose socket folder is the first line of the state file.
  if (!on_postgres()) return "sqlite://" + (folder / "notes.db").string();
  std::ifstream state(environment("NOTES_TEST_POSTGRES_STATE", ""));
  std::string socket_folder;
  std::getline(state, socket_folder);
  const std::string server = "host=" + socket_folder + " user=postgres dbname=postgres";
  const std::string name = "notes_engine_" + random_suffix();
  PGconn* admin = PQconnectdb(server.c_str());
  // The name is a fixed prefix plus digits, so it goes into the SQL unquoted.
  PGresult* created = PQexec(admin, ("CREATE DATABASE " + name).c_str());
  const bool ok = PQresultStatus(created) == PGRES_COMMAND_OK;
  // Copied before PQfinish, which frees the connection that owns the message text.
  const std::string error = PQerrorMessage(admin);
  PQclear(created);
  PQfinish(admin);
  if (!ok) throw std::runtime_error("cannot create a test database: " + error);
  // The socket folder and user travel as query parameters of the connection URL.
  return "postgresql:///" + name + "?host=" + socket_folder + "&user=postgres";
}

// Each test gets its own folder, database and single account, with the storage opened for at most
// two connections.
class BatchedWritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("notes-engine-test-" + random_suffix());
    std::filesystem::create_directories(folder_);
    url_ = new_database_url(folder_);
    auto opened = open_storage(url_, 2);
    ASSERT_TRUE(opened.ok()) << opened.error().detail;
    storage_ = std::move(opened.value());
    // The account is created at time 1; the tests write notes at 2 and later.
    auto account = storage_->create_account("ann", "not a real hash", 1);
    ASSERT_TRUE(account.ok()) << account.error().detail;
    account_ = account.value().id;
  }
  void TearDown() override {
    // The storage is destroyed before its folder is removed, so the SQLite files are closed first.
    storage_.reset();
    std::filesystem::remove_all(folder_);
  }

  std::filesystem::path folder_;
  std::string url_;
  std::unique_ptr<Storage> storage_;
  std::int64_t account_ = 0;
};

TEST_F(BatchedWritesTest, RefusedWritesFailAloneAndTheRestOfTheirBatchIsCommitted) {
  // Queued all at once, so that the writer takes most of them in one batch.
  constexpr int count = 40;
  std::vector<std::promise<Result<Note>>> created(count);
  std::promise<Result<Note>> orphan, absent;
  std::promise<Status> absent_deleted;
  for (int i = 0; i < count; ++i) {
    // Halfway through the creates, three writes that must fail are queued: a note for an account
    // that does not exist, and an update and a delete of a note id that does not exist.
    if (i == count / 2) {
      // No such account: the foreign key refuses it.
      storage_->create_note_async(account_ + 1000, "orphan", "", 2,
                                  [&](Result<Note> note) { orphan.set_value(std::move(note)); });
      storage_->update_note_async(account_, 999999, "absent", "", 2,
                                  [&](Result<Note> note) { absent.set_value(std::move(note)); });
      storage_->delete_note_async(account_, 999999,
                                  [&](Status deleted) { absent_deleted.set_value(deleted); });
    }
    // Each callback fulfils only its own promise. The promises live until the end of the test,
    // which waits on all of them, so the callbacks' references stay valid.
    storage_->create_note_async(
        account_, "note " + std::to_string(i), "текст\n" + std::to_string(i), 2,
        [&, i](Result<Note> note) { created[static_cast<std::size_t>(i)].set_value(note); });
  }
  std::vector<std::int64_t> ids;
  // Awaited in queue order, which gives the ids in queue order for the listing check below.
  for (int i = 0; i < count; ++i) {
    auto note = created[static_cast<std::size_t>(i)].get_future().get();
    ASSERT_TRUE(note.ok()) << i << ": " << note.error().detail;
    EXPECT_EQ(note.value().title, "note " + std::to_string(i));
    ids.push_back(note.value().id);
  }
  const auto refused = orphan.get_future().get();
  ASSERT_FALSE(refused.ok());
  // The refused foreign key comes back as storage_unavailable, unlike the missing note, which
  // gives not_found.
  EXPECT_EQ(refused.error().kind, Failure::storage_unavailable);
  const auto missing = absent.get_future().get();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, Failure::not_found);
  const auto not_deleted = absent_deleted.get_future().get();
  ASSERT_FALSE(not_deleted.ok());
  EXPECT_EQ(not_deleted.error().kind, Failure::not_found);

  // All 40 creates were committed despite the failures queued among them. list_notes returns notes
  // oldest first, so they must match the ids in queue order.
  auto listed = storage_->list_notes(account_);
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed.value().size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const Note& note = listed.value()[static_cast<std::size_t>(i)];
    EXPECT_EQ(note.id, ids[static_cast<std::size_t>(i)]);
    EXPECT_EQ(note.content, "текст\n" + std::to_string(i));
  }
}

TEST_F(BatchedWritesTest, UpdatesAndDeletesAreAnsweredWithWhatWasStored) {
  auto note = storage_->create_note(account_, "first", "one", 2);
  ASSERT_TRUE(note.ok());
  std::promise<Result<Note>> updated;
  storage_->update_note_async(account_, note.value().id, "second", "two", 3,
                              [&](Result<Note> result) { updated.set_value(std::move(result)); });
  auto stored = updated.get_future().get();
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored.value().title, "second");
  // The update keeps the creation time (2) and takes its own time (3) as updated_at.
  EXPECT_EQ(stored.value().created_at, 2);
  EXPECT_EQ(stored.value().updated_at, 3);
  std::promise<Status> deleted;
  storage_->delete_note_async(account_, note.value().id,
                              [&](Status result) { deleted.set_value(result); });
  EXPECT_TRUE(deleted.get_future().get().ok());
  EXPECT_TRUE(storage_->list_notes(account_).value().empty());
}

TEST_F(BatchedWritesTest, SqliteLogIsCopiedBackIntoTheDatabaseFile) {
  if (on_postgres()) GTEST_SKIP() << "SQLite's write-ahead log only";
  // About 3,000 pages through the log, in waves of batches; the checkpoint thread copies them
  // back into the database file, which without it would stay as small as the empty schema.
  const std::string content(4000, 'x');
  // 3,000 notes of 4,000 bytes each; at about one 4096-byte page per note, that is the 3,000 pages
  // mentioned above.
  constexpr int waves = 12, per_wave = 250;
  for (int wave = 0; wave < waves; ++wave) {
    std::vector<std::promise<Result<Note>>> written(per_wave);
    for (auto& promise : written) {
      storage_->create_note_async(account_, "t", content, 2, [&promise](Result<Note> note) {
        promise.set_value(std::move(note));
      });
    }
    // Each wave is awaited before the next is queued, so the writes reach the log in separate
    // batches.
    for (auto& promise : written) ASSERT_TRUE(promise.get_future().get().ok());
  }
  const auto database = url_.substr(std::string("sqlite://").size());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls every 20 ms for up to 20 seconds, because the copy happens on another thread. The
  // threshold of 1,500 pages is half of what was written.
  while (std::filesystem::file_size(database) < 1500 * 4096 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_GE(std::filesystem::file_size(database), 1500u * 4096);
}

}  // namespace
}  // namespace notes
