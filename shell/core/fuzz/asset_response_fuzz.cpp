// Arbitrary request URLs against the fixture bundles, and arbitrary bodies through the
// content-type rule and the Brotli decoder. Input: a URL, a zero byte, then a body.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/core/asset_key.h"
#include "shell/core/asset_response.h"
#include "shell/core/content_type.h"
#include "shell/core/percent_decode.h"

const shell::AssetBundle& fixture_site_bundle();
const shell::AssetBundle& fixture_no_index_bundle();

namespace {

constexpr std::string_view kOrigin = "http://zavadavodeda.localhost";

void check(bool condition) {
  if (!condition) std::abort();
}

bool is_valid_utf8(std::string_view text) { return shell::to_valid_utf8(text) == text; }

void check_response(const shell::HttpResponse& response) {
  check(response.status == 200 || response.status == 500);
  check(response.headers.size() == 2);
  check(response.headers[0].first == "Content-Type" && !response.headers[0].second.empty());
  check(response.headers[1] ==
        std::make_pair(std::string("Access-Control-Allow-Origin"), std::string(kOrigin)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t split = input.find('\0');
  std::string_view url_part = input.substr(0, split);
  std::string_view body =
      split == std::string_view::npos ? std::string_view{} : input.substr(split + 1);

  for (std::string url : {std::string(url_part), std::string(kOrigin) + std::string(url_part)}) {
    std::string name = shell::requested_name(url, kOrigin);
    check(is_valid_utf8(name));
    std::string key = shell::asset_key(name);
    check(key.front() == '/' && key.find("//") == std::string::npos);

    shell::HttpResponse served = shell::serve_asset(url, kOrigin, fixture_site_bundle());
    check_response(served);
    check(served.status == 200);  // the site has index.html, so every request is answered

    shell::HttpResponse missing = shell::serve_asset(url, kOrigin, fixture_no_index_bundle());
    check_response(missing);
    if (missing.status == 500) check(missing.body == "asset not found: " + name);
  }

  std::string_view type = shell::content_type_for(url_part, body);
  check(!type.empty());
  if (type == "text/plain") check(url_part.ends_with("txt"));
  // A small bound keeps iterations fast; the decoder's own bound is tested elsewhere.
  shell::brotli_decompress({reinterpret_cast<const unsigned char*>(body.data()), body.size()},
                           std::size_t{1} << 20);
  return 0;
}
