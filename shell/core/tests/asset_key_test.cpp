/*
 * Table tests of asset_key, which turns a requested name into a bundle key, and of
 * percent_decode_lossy.
 */
#include "shell/core/asset_key.h"

#include <gtest/gtest.h>

#include "shell/core/percent_decode.h"

namespace {

TEST(AssetKey, NormalisesSeparatorsAndKeepsDotDot) {
  const struct {
    std::string_view name;
    std::string_view key;
  } cases[] = {
      {"index.html", "/index.html"},
      {"", "/"},
      {"/", "/"},
      {".", "/"},
      {"././/", "/"},
      {"notes", "/notes"},
      {"notes/", "/notes"},
      {"a//b/./c", "/a/b/c"},
      {"sub\\file.css", "/sub/file.css"},
      {"\\\\sub\\\\.\\file.css", "/sub/file.css"},
      {"..", "/.."},
      {"../secret", "/../secret"},
      {"a/../b", "/a/../b"},
      {"...", "/..."},
      {".hidden", "/.hidden"},
      {"з/файл.txt", "/з/файл.txt"},
  };
  // Empty names, lone dots and repeated or trailing separators all collapse, and backslashes count
  // as separators. ".." stays an ordinary segment, so "a/../b" keeps it.
  for (const auto& c : cases) EXPECT_EQ(shell::asset_key(c.name), c.key) << c.name;
}

// Replacement counts follow maximal subparts. C0 can never start a sequence, so C0 AF gives two.
// ED cannot be followed by A0, so each of the three surrogate bytes is replaced, while a truncated
// E2 82 counts as one.
TEST(PercentDecode, DecodesEscapesAndRepairsUtf8) {
  const struct {
    std::string_view encoded;
    std::string_view decoded;
  } cases[] = {
      {"app%2Ejs", "app.js"},
      {"app%2ejs", "app.js"},
      {"a%20b%2F%5C", "a b/\\"},
      {"%D0%B7", "з"},
      {"з", "з"},
      // Malformed escapes stay as they are.
      {"100%", "100%"},
      {"%2", "%2"},
      {"%zz%2G%", "%zz%2G%"},
      {"%%41", "%A"},
      {"%00", std::string_view("\0", 1)},
      // Ill-formed UTF-8: one U+FFFD per maximal ill-formed subpart.
      {"%FF", "\xEF\xBF\xBD"},
      {"%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // overlong lead
      {"%E2%82", "\xEF\xBF\xBD"},                             // truncated 3-byte sequence
      {"%E2%82x", "\xEF\xBF\xBDx"},                           // interrupted
      {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"%F4%90%80%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},                                  // U+1F600
      {"%80a",
       "\xEF\xBF\xBD"
       "a"},  // stray continuation byte
  };
  // "%%41" keeps the first '%' because "%4" is not two hex digits, then decodes "%41". "%00"
  // expects a one-byte NUL, hence the explicit length.
  for (const auto& c : cases) {
    EXPECT_EQ(shell::percent_decode_lossy(c.encoded), c.decoded) << c.encoded;
  }
}

}  // namespace
