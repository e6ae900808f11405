/*
 * Checks the compressed asset bundles against the folders they were built from. Entries come in
 * key order, one per regular file, and each decompresses to the file's exact bytes. It also checks
 * that lookups need an exact key and that damaged or over-large Brotli streams decompress to
 * nothing. Last, it checks that the bundle built with a service origin differs from the plain one
 * only in the API address line of app.js.
 */
#include "shell/core/asset_bundle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "generated_app_context.h"

const shell::AssetBundle& fixture_site_bundle();
const shell::AssetBundle& fixture_rewritten_bundle();

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  // Binary mode keeps the bytes unchanged, so "\r\n" line ends compare as they are stored.
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::set<std::string> files_below(const fs::path& root) {
  std::set<std::string> keys;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      // Keys are "/" plus the path with forward slashes; the set orders them the way the bundle's
      // entries must be ordered.
      keys.insert("/" + fs::relative(entry.path(), root).generic_string());
    }
  }
  return keys;
}

// Every file of the folder is an entry, in key order, and decompresses to the file itself.
void expect_bundle_mirrors(const shell::AssetBundle& bundle, const fs::path& root) {
  std::set<std::string> expected = files_below(root);
  // Sizes are compared first so the file iterator cannot run past the end of the set.
  ASSERT_EQ(bundle.entries().size(), expected.size());
  auto file = expected.begin();
  for (const shell::AssetEntry& entry : bundle.entries()) {
    ASSERT_EQ(entry.key, *file++);
    std::optional<std::string> content = bundle.read(entry.key);
    ASSERT_TRUE(content) << entry.key;
    // The key without its leading "/" names the file; u8path reads it as UTF-8, so non-ASCII names
    // resolve.
    EXPECT_TRUE(*content == read_file(root / fs::u8path(entry.key.substr(1)))) << entry.key;
  }
}

TEST(AssetBundle, HostBundleIsTheSourceFolderByteForByte) {
  expect_bundle_mirrors(host_asset_bundle(), fs::path(ZAV_SOURCE_DIR) / "src");
}

TEST(AssetBundle, FixtureBundleIsItsFolderByteForByte) {
  expect_bundle_mirrors(fixture_site_bundle(),
                        fs::path(ZAV_SOURCE_DIR) / "shell/core/tests/fixtures/site");
}

TEST(AssetBundle, ReadsExactKeysOnly) {
  const shell::AssetBundle& bundle = fixture_site_bundle();
  EXPECT_TRUE(bundle.read("/app.js"));
  // Lookup does no normalising: a missing or doubled leading slash, a trailing slash, other letter
  // case and key prefixes all miss.
  for (std::string_view key : {"app.js", "/app.js/", "/APP.JS", "/app", "/", "", "/sub",
                               "/sub/file.css/", "//app.js", "/zzz"}) {
    EXPECT_FALSE(bundle.read(key)) << key;
  }
  // A bundle with no entries answers nothing.
  EXPECT_FALSE(shell::AssetBundle(nullptr, 0).read("/index.html"));
}

TEST(AssetBundle, DamagedStreamsYieldNothing) {
  const shell::AssetEntry& script =
      *std::find_if(fixture_site_bundle().entries().begin(), fixture_site_bundle().entries().end(),
                    [](const shell::AssetEntry& e) { return e.key == "/app.js"; });
  std::vector<unsigned char> stream(script.data, script.data + script.size);
  ASSERT_TRUE(shell::brotli_decompress(stream));

  std::vector<unsigned char> with_trailing_byte = stream;
  with_trailing_byte.push_back(0);
  // A stream must end exactly where its data ends; one extra byte fails it.
  EXPECT_FALSE(shell::brotli_decompress(with_trailing_byte));
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, stream.size() / 2, stream.size() - 1}) {
    EXPECT_FALSE(shell::brotli_decompress({stream.data(), cut})) << "cut at " << cut;
  }
  const std::string text = "plain text is not Brotli";
  EXPECT_FALSE(
      shell::brotli_decompress({reinterpret_cast<const unsigned char*>(text.data()), text.size()}));
  // The size bound applies to what the stream expands to.
  EXPECT_FALSE(shell::brotli_decompress(stream, 10));
}

TEST(AssetBundle, ServiceOriginRewritesOnlyTheApiUrlLine) {
  const fs::path root = fs::path(ZAV_SOURCE_DIR) / "shell/core/tests/fixtures/site";
  std::string expected = read_file(root / "app.js");
  const std::string local = "\"http://127.0.0.1:8765/api/notes_backend\";\r\n";
  ASSERT_NE(expected.find(local), std::string::npos);
  // The expected text is the fixture file with only the local API address line replaced, its
  // "\r\n" included.
  expected.replace(expected.find(local), local.size(),
                   "\"https://notes.example.test/api/notes_backend\";\r\n");
  EXPECT_EQ(fixture_rewritten_bundle().read("/app.js"), expected);

  ASSERT_EQ(fixture_rewritten_bundle().entries().size(), fixture_site_bundle().entries().size());
  for (const shell::AssetEntry& entry : fixture_site_bundle().entries()) {
    if (entry.key == "/app.js") continue;
    EXPECT_EQ(fixture_rewritten_bundle().read(entry.key), fixture_site_bundle().read(entry.key));
  }
}

}  // namespace
