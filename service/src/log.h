#pragma once
// Structured logs: one JSON object a line on standard error. Callers pass only metadata; no
// password, token or note text is ever handed to the log.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "service/src/settings.h"

namespace notes {

using LogValue = std::variant<std::string_view, std::int64_t, double>;
using LogField = std::pair<std::string_view, LogValue>;

void set_log_level(LogLevel level);
bool log_enabled(LogLevel level);
void log_event(LogLevel level, std::string_view event, std::initializer_list<LogField> fields = {});
// Logged at level info whatever the threshold: start-up lines that scripts read.
void log_notice(std::string_view event, std::initializer_list<LogField> fields);

}  // namespace notes
