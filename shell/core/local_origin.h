#pragma once
// The fixed origin the page runs under. Local storage is keyed by origin, so the host name must
// never change once released: a new one would lose the stored sign-in.

#include <string>
#include <string_view>

namespace shell {

inline constexpr std::string_view local_origin_host = "zavadavodeda.localhost";
inline constexpr std::string_view local_origin = "http://zavadavodeda.localhost";

// The address the window first loads for its configured start page: the origin's root for the
// default document "index.html", otherwise the page joined to the root as a relative path. An
// absolute URL (one with a scheme) is taken as it is.
std::string start_page_url(std::string_view configured_url);

}  // namespace shell
