/*
 * Writes each log event as one JSON object on standard error: time, level, event name, then the
 * caller's fields in order. A process-wide atomic threshold filters log_event, while log_notice
 * bypasses it. String values are escaped and replaced when not valid UTF-8; integers print as they
 * are, doubles with three decimals.
 */
#include "service/src/log.h"

#include <atomic>
#include <chrono>
#include <cstdio>

#include "service/src/text.h"

namespace notes {
namespace {

// Shared by all threads: set_log_level stores it and log_enabled reads it relaxed, since only the
// value itself matters.
std::atomic<LogLevel> threshold{LogLevel::info};

std::string_view level_name(LogLevel level) {
  switch (level) {
    case LogLevel::error:
      return "error";
    case LogLevel::warn:
      return "warn";
    case LogLevel::info:
      return "info";
    case LogLevel::debug:
      return "debug";
  }
  // Labels a value outside the listed levels as info.
  return "info";
}

void append_value(std::string& line, const LogValue& value) {
  if (const auto* text = std::get_if<std::string_view>(&value)) {
    // Log values come from the request line and peers; keep the line valid JSON regardless.
    if (is_valid_utf8(*text))
      append_json_string(line, *text);
    else
      append_json_string(line, "<invalid UTF-8>");
  } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
    line += std::to_string(*number);
  } else {
    char buffer[32];
    // Three fixed decimals: 1.5 becomes 1.500 and 0.12345 becomes 0.123.
    std::snprintf(buffer, sizeof buffer, "%.3f", std::get<double>(value));
    line += buffer;
  }
}

}  // namespace

void set_log_level(LogLevel level) { threshold.store(level); }

bool log_enabled(LogLevel level) { return level <= threshold.load(std::memory_order_relaxed); }

namespace {

void write_line(LogLevel level, std::string_view event, std::initializer_list<LogField> fields) {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  std::string line = "{\"time\":\"" + format_utc_millis(now) + "\",\"level\":\"";
  line += level_name(level);
  line += "\",\"event\":";
  append_json_string(line, event);
  for (const auto& [name, value] : fields) {
    line += ',';
    append_json_string(line, name);
    line += ':';
    append_value(line, value);
  }
  line += "}\n";
  // One write per line keeps lines from different threads whole.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void log_event(LogLevel level, std::string_view event, std::initializer_list<LogField> fields) {
  // The threshold is tested before the line is built, so filtered events cost no formatting.
  if (log_enabled(level)) write_line(level, event, fields);
}

void log_notice(std::string_view event, std::initializer_list<LogField> fields) {
  write_line(LogLevel::info, event, fields);
}

}  // namespace notes
