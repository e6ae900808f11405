#pragma once
// The shared engine: PostgreSQL (or a PostgreSQL-compatible distributed SQL engine) through
// libpq, so that several service instances can serve one database.

#include <memory>
#include <string>

#include "service/src/storage/storage.h"

namespace notes {

Result<std::unique_ptr<Storage>> open_postgres_storage(const std::string& url,
                                                       unsigned connections);

}  // namespace notes
