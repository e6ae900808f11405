#pragma once
// Path text operations for the path command group: POSIX paths, lexical only (the file system is
// never asked, so symbolic links are not followed).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Removes ".", empty segments and a segment followed by ".."; ".." above a relative start is kept,
// above the root dropped. An empty result is ".".
std::string normalize_path(std::string_view path);
// Joins the parts left to right (an absolute part starts over) and normalizes.
std::string join_paths(const std::vector<std::string>& parts);
std::string dirname_of(std::string_view path);
std::string basename_of(std::string_view path);
// The extension without its dot, or nothing when the last segment has none.
std::optional<std::string> extension_of(std::string_view path);

}  // namespace shell
