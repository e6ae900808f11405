#pragma once
// The bundle key of a requested file name.

#include <string>
#include <string_view>

namespace shell {

// Splits the name at "/" and "\", drops empty and "." segments and keeps ".." as an ordinary
// segment (nothing is resolved against a parent, so no name can leave the bundle's root); the
// key is "/" followed by the remaining segments joined with "/".
std::string asset_key(std::string_view name);

}  // namespace shell
