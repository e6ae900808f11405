/*
 * Works on POSIX path text by splitting it on '/' into segments: normalize_path resolves "." and
 * ".." lexically, and join_paths and dirname_of build on it, while basename_of and extension_of
 * read the last segment after trailing slashes.
 */
#include "shell/core/path_text.h"

namespace shell {
namespace {

std::vector<std::string_view> segments_of(std::string_view path) {
  std::vector<std::string_view> segments;
  size_t start = 0;
  // The <= still reads the text after the last slash, and empty pieces are skipped, so "/a//b/"
  // gives {"a", "b"}.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) segments.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return segments;
}

// The last segment after trailing slashes are ignored.
std::string_view last_segment(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // Trimming stops at one character, so "/" stays "/", "a/b/" gives "b", and "" gives "".
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos || path == "/" ? path : path.substr(slash + 1);
}

}  // namespace

std::string normalize_path(std::string_view path) {
  const bool absolute = path.starts_with('/');
  std::vector<std::string_view> kept;
  for (std::string_view segment : segments_of(path)) {
    if (segment == ".") continue;
    if (segment == "..") {
      // ".." removes a kept name but never a kept "..". So "../../a/.." gives "../..", and "/../a"
      // gives "/a".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(segment);
      }
      continue;
    }
    kept.push_back(segment);
  }
  std::string result = absolute ? "/" : "";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) result += '/';
    result += kept[i];
  }
  // For example, "a/.." and "" both give ".".
  return result.empty() ? "." : result;
}

std::string join_paths(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    // An empty part is skipped and an absolute part starts over, so {"a", "", "/b", "c"} gives
    // "/b/c".
    if (part.starts_with('/') || joined.empty()) {
      joined = part;
    } else {
      joined += "/" + part;
    }
  }
  return normalize_path(joined);
}

std::string dirname_of(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  // "a" gives ".", "/a" gives "/", and "a/b//" gives "a".
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return normalize_path(path.substr(0, slash));
}

std::string basename_of(std::string_view path) { return std::string(last_segment(path)); }

std::optional<std::string> extension_of(std::string_view path) {
  std::string_view name = last_segment(path);
  size_t dot = name.rfind('.');
  // A leading dot names a hidden file, not an extension.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  return std::string(name.substr(dot + 1));
}

}  // namespace shell
