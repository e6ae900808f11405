/*
 * Checks how start_page_url turns the configured start page into the address to load. An empty
 * name, "index.html" or "/index.html" becomes the local root. Other relative pages, with any
 * query, are joined under the root with a single slash, while "sub/index.html" keeps its name. An
 * http or https address is kept as is, but "1http:/x" is joined.
 */
#include "shell/core/local_origin.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(StartPageUrl, DefaultDocumentIsTheRootAndOtherPagesJoinIt) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"index.html", "http://zavadavodeda.localhost/"},
      {"", "http://zavadavodeda.localhost/"},
      {"/index.html", "http://zavadavodeda.localhost/"},
      {"about.html", "http://zavadavodeda.localhost/about.html"},
      {"/notes/list.html?x=1", "http://zavadavodeda.localhost/notes/list.html?x=1"},
      {"sub/index.html", "http://zavadavodeda.localhost/sub/index.html"},
      {"https://example.com/start", "https://example.com/start"},
      {"1http:/x", "http://zavadavodeda.localhost/1http:/x"},
  };
  for (const auto& [configured, expected] : cases) {
    EXPECT_EQ(start_page_url(configured), expected) << configured;
  }
}

}  // namespace
}  // namespace shell
