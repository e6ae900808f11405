/*
 * Turns a web-view request URL into a file name, then into bundle keys, and answers with the first
 * key that decodes. The URL is cut at "?" or "#", the origin or scheme-and-authority is removed,
 * and the rest is percent-decoded. Unknown names fall back to index.html, and only when that fails
 * too is the answer 500. Every response carries the page origin in Access-Control-Allow-Origin.
 */
#include "shell/core/asset_response.h"

#include "shell/core/asset_key.h"
#include "shell/core/content_type.h"
#include "shell/core/percent_decode.h"

namespace shell {
namespace {

// The path of an absolute URL: what follows the origin when the URL starts with it, else
// what follows "scheme://authority"; the text itself when it has no scheme.
std::string_view path_after_origin(std::string_view url, std::string_view origin) {
  // The usual case is a URL that starts with the page origin, and then the origin is simply cut
  // off.
  if (url.starts_with(origin)) return url.substr(origin.size());
  std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return url;
  std::size_t path_start = url.find('/', scheme_end + 3);
  // A URL with a scheme but no path gives an empty path, which becomes index.html.
  return path_start == std::string_view::npos ? std::string_view{} : url.substr(path_start);
}

}  // namespace

std::string requested_name(std::string_view url, std::string_view origin) {
  // Query and fragment are cut before decoding, so an encoded "%3F" stays part of the name.
  url = url.substr(0, url.find_first_of("?#"));
  std::string_view path = path_after_origin(url, origin);
  // Only one trailing "/" is removed; "/docs/" becomes "/docs".
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string name = percent_decode_lossy(path);
  // The root, "" or "/", asks for index.html.
  if (name.empty()) return "index.html";
  if (name.front() == '/') name.erase(0, 1);
  return name;
}

HttpResponse serve_asset(std::string_view url, std::string_view origin, const AssetBundle& bundle) {
  std::string name = requested_name(url, origin);
  // For "about" the keys tried are "/about", "/about.html", "/about/index.html" and finally
  // "/index.html", which serves the page's own routes.
  const std::string candidates[] = {asset_key(name), asset_key(name + ".html"),
                                    asset_key(name + "/index.html"), asset_key("index.html")};
  for (const std::string& key : candidates) {
    std::optional<std::string> data = bundle.read(key);
    if (!data) continue;
    std::string type(content_type_for(name, *data));
    return {
        200,
        {{"Content-Type", std::move(type)}, {"Access-Control-Allow-Origin", std::string(origin)}},
        std::move(*data)};
  }
  // Reached only when no candidate decodes, not even index.html.
  return {500,
          {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", std::string(origin)}},
          "asset not found: " + name};
}

}  // namespace shell
