/*
 * Runs each schema step the database lacks and records each new version, through the caller's exec
 * and error callbacks, so one routine serves every engine.
 */
#include "service/src/storage/migrations.h"

namespace notes {

Status apply_migrations(std::int64_t version, std::span<const std::string_view> steps,
                        const std::function<bool(const std::string&)>& exec,
                        const std::function<Error()>& database_error) {
  if (version > static_cast<std::int64_t>(steps.size())) {
    return fail(Failure::storage_unavailable, "database schema version " + std::to_string(version) +
                                                  " is newer than this service knows");
  }
  // With version 1 and three steps, this runs steps[1] and steps[2], inserting versions 2 and 3.
  for (auto step = static_cast<std::size_t>(version); step < steps.size(); ++step) {
    if (!exec(std::string(steps[step])) ||
        !exec("INSERT INTO schema_version (version) VALUES (" + std::to_string(step + 1) + ")")) {
      return database_error();
    }
  }
  return Done{};
}

}  // namespace notes
