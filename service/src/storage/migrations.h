#pragma once
// Schema versions shared by the engines: each engine lists its own SQL steps, step N bringing
// the schema to version N, recorded in the table schema_version.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "service/src/result.h"

namespace notes {

// Applies the steps after `version` inside a transaction the caller opened and will commit or
// roll back. `exec` runs one SQL text and says whether it succeeded; `database_error` describes
// the engine's last failure. Refuses a schema newer than the steps: an older service must not
// write to it.
Status apply_migrations(std::int64_t version, std::span<const std::string_view> steps,
                        const std::function<bool(const std::string&)>& exec,
                        const std::function<Error()>& database_error);

}  // namespace notes
