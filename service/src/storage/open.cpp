/*
 * Chooses the storage engine from the database URL's scheme.
 */
#include "service/src/storage/postgres.h"
#include "service/src/storage/sqlite.h"
#include "service/src/storage/storage.h"

namespace notes {

Result<std::unique_ptr<Storage>> open_storage(const std::string& url, unsigned connections) {
  constexpr std::string_view sqlite_scheme = "sqlite://";
  if (url.starts_with(sqlite_scheme)) {
    return open_sqlite_storage(url.substr(sqlite_scheme.size()), connections);
  }
  if (url.starts_with("postgresql://") || url.starts_with("postgres://")) {
    return open_postgres_storage(url, connections);
  }
  return fail(Failure::invalid_input, "unsupported database URL (sqlite:// or postgresql://)");
}

}  // namespace notes
