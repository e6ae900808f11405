/*
 * Checks serve_asset, which answers a request URL from a bundle, and requested_name, which turns
 * the URL into the name looked up. The tables show which candidates are tried for a name and that
 * query and fragment are cut off. They also show that an unknown name falls back to index.html
 * with status 200. A plain-text 500 comes when that fallback is missing or cannot be decompressed.
 * DamagedBundle builds bundles with broken streams from the fixture entries.
 */
#include "shell/core/asset_response.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

const shell::AssetBundle& fixture_site_bundle();
const shell::AssetBundle& fixture_no_index_bundle();

namespace {

constexpr std::string_view kOrigin = "http://zavadavodeda.localhost";

std::string fixture_file(const std::string& relative) {
  std::ifstream in(std::filesystem::path(ZAV_SOURCE_DIR) / "shell/core/tests/fixtures/site" /
                       std::filesystem::u8path(relative),
                   std::ios::binary);
  EXPECT_TRUE(in) << relative;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void expect_headers(const shell::HttpResponse& response, std::string_view content_type) {
  using Headers = std::vector<std::pair<std::string, std::string>>;
  // Exactly these two headers, in this order; the allowed origin is the origin passed to
  // serve_asset.
  EXPECT_EQ(response.headers, (Headers{{"Content-Type", std::string(content_type)},
                                       {"Access-Control-Allow-Origin", std::string(kOrigin)}}));
}

struct ServedCase {
  std::string path;  // appended to the origin
  std::string file;  // fixture file expected as the body
  std::string_view content_type;
};

TEST(ServeAsset, AnswersFromTheBundleWithFallbacks) {
  // "/index" and "/about" find files with ".html" added, and "/docs" finds docs/index.html. The
  // query or fragment is cut at whichever of '?' and '#' comes first, so "/app.js#part?v=2" still
  // names app.js.
  const ServedCase cases[] = {
      {"", "index.html", "text/html"},
      {"/", "index.html", "text/html"},
      {"/index.html", "index.html", "text/html"},
      {"/index", "index.html", "text/html"},
      {"/about", "about.html", "text/html"},
      {"/docs", "docs/index.html", "text/html"},
      {"/docs/", "docs/index.html", "text/html"},
      {"/app.js", "app.js", "text/javascript"},
      {"/app.js?v=2#top", "app.js", "text/javascript"},
      {"/app.js?next=/index.html", "app.js", "text/javascript"},
      {"/app.js#part?v=2", "app.js", "text/javascript"},
      {"/app%2Ejs", "app.js", "text/javascript"},
      {"/app.js/", "app.js", "text/javascript"},
      {"/manifest.json", "manifest.json", "application/json"},
      {"/notes/", "index.html", "text/html"},
      {"/missing.png", "index.html", "text/html"},
      {"/a//b/./c", "a/b/c", "text/html"},
      {"/sub\\file.css", "sub/file.css", "text/css"},
      {"/sub%5Cfile.css", "sub/file.css", "text/css"},
      {"/./sub/./file.css", "sub/file.css", "text/css"},
      // ".." is an ordinary segment: it never reaches a file outside its folder.
      {"/sub/../app.js", "index.html", "text/html"},
      {"/../index.html", "index.html", "text/html"},
      // Invalid UTF-8 becomes U+FFFD, which names no file; the fallback is sniffed as HTML
      // although the name ends in ".js".
      {"/%FF.js", "index.html", "text/html"},
      {"/%D0%B7.txt", "з.txt", "text/plain"},
      // The HTML sniff would say text/html; ".svg" names are exempt from sniffing.
      {"/icon.svg", "icon.svg", "image/svg+xml"},
  };
  for (const ServedCase& c : cases) {
    SCOPED_TRACE(c.path);
    shell::HttpResponse response =
        shell::serve_asset(std::string(kOrigin) + c.path, kOrigin, fixture_site_bundle());
    // A fallback still answers 200, with the content type of the file actually served, so
    // "/missing.png" is answered as text/html.
    EXPECT_EQ(response.status, 200);
    expect_headers(response, c.content_type);
    EXPECT_EQ(response.body, fixture_file(c.file));
  }
}

TEST(ServeAsset, Answers500OnlyWhenIndexHtmlIsMissing) {
  const struct {
    std::string path;
    std::string body;
  } cases[] = {
      {"", "asset not found: index.html"},
      {"/", "asset not found: index.html"},
      {"/missing/", "asset not found: missing"},
      {"/deep/er.css?x#y", "asset not found: deep/er.css"},
      {"/%FF", "asset not found: \xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    shell::HttpResponse response =
        shell::serve_asset(std::string(kOrigin) + c.path, kOrigin, fixture_no_index_bundle());
    EXPECT_EQ(response.status, 500);
    expect_headers(response, "text/plain");
    // The message names what was looked up after the path steps: "/missing/" loses its trailing
    // slash and "/%FF" shows U+FFFD.
    EXPECT_EQ(response.body, c.body);
  }
  shell::HttpResponse script =
      shell::serve_asset(std::string(kOrigin) + "/app.js", kOrigin, fixture_no_index_bundle());
  // Files other than index.html are still served from this bundle.
  EXPECT_EQ(script.status, 200);
  expect_headers(script, "text/javascript");
}

// Entries of the fixture bundle, with some streams damaged; kept sorted by key.
class DamagedBundle {
 public:
  DamagedBundle(bool truncate_index) {
    for (const shell::AssetEntry& entry : fixture_site_bundle().entries()) {
      shell::AssetEntry copy = entry;
      // Halving the stream length cuts index.html's Brotli stream short, so decompressing it
      // fails.
      if (truncate_index && entry.key == "/index.html") copy.size /= 2;
      entries_.push_back(copy);
    }
    static constexpr unsigned char kGarbage[] = "this is not a Brotli stream";
    // sizeof counts the literal's terminating NUL, hence the - 1.
    entries_.push_back({"/broken.js", kGarbage, sizeof kGarbage - 1});
    // The appended "/broken.js" sorts before keys such as "/docs/index.html", so the sort puts it
    // back in key order.
    std::sort(entries_.begin(), entries_.end(),
              [](const auto& a, const auto& b) { return a.key < b.key; });
  }
  shell::AssetBundle bundle() const { return {entries_.data(), entries_.size()}; }

 private:
  std::vector<shell::AssetEntry> entries_;
};

TEST(ServeAsset, UndecodableStreamsFallThroughToTheNextCandidate) {
  DamagedBundle garbage_only(false);
  shell::HttpResponse broken =
      shell::serve_asset(std::string(kOrigin) + "/broken.js", kOrigin, garbage_only.bundle());
  EXPECT_EQ(broken.status, 200);
  expect_headers(broken, "text/html");
  // "/broken.js" exists but cannot be decompressed, so the lookup goes on as if it were absent and
  // ends at index.html.
  EXPECT_EQ(broken.body, fixture_file("index.html"));

  DamagedBundle truncated_index(true);
  for (std::string path : {"/", "/broken.js", "/missing"}) {
    SCOPED_TRACE(path);
    shell::HttpResponse response =
        shell::serve_asset(std::string(kOrigin) + path, kOrigin, truncated_index.bundle());
    // With index.html cut short, every path that relies on it ends in 500, while app.js, whose
    // stream is intact, is still served.
    EXPECT_EQ(response.status, 500);
    expect_headers(response, "text/plain");
  }
  EXPECT_EQ(
      shell::serve_asset(std::string(kOrigin) + "/app.js", kOrigin, truncated_index.bundle()).body,
      fixture_file("app.js"));
}

TEST(RequestedName, FollowsTheRequestPathSteps) {
  const struct {
    std::string_view url;
    std::string_view name;
  } cases[] = {
      {"http://zavadavodeda.localhost", "index.html"},
      {"http://zavadavodeda.localhost/", "index.html"},
      {"http://zavadavodeda.localhost/?q#f", "index.html"},
      {"http://zavadavodeda.localhost//", ""},  // one trailing "/" goes, then the leading one
      {"http://zavadavodeda.localhost/a/b//", "a/b/"},
      {"http://zavadavodeda.localhost/%2F", "/"},  // decoded after the "/" steps
      {"http://zavadavodeda.localhost/%2Fx", "/x"},
      {"http://zavadavodeda.localhost/a%20b", "a b"},
      // A URL for another host still yields its path.
      {"http://other.localhost/app.js?x", "app.js"},
  };
  for (const auto& c : cases) {
    // "/a/b//" loses only one trailing slash, giving "a/b/"; the origin argument does not restrict
    // the host, as the last case shows.
    EXPECT_EQ(shell::requested_name(c.url, kOrigin), c.name) << c.url;
  }
}

}  // namespace
