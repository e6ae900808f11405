#pragma once
// The embedded engine: one SQLite file in WAL mode with durable commits and foreign keys.

#include <memory>
#include <string>

#include "service/src/storage/storage.h"

namespace notes {

Result<std::unique_ptr<Storage>> open_sqlite_storage(const std::string& path, unsigned connections);

}  // namespace notes
