/*
 * Tests how sniff_content_type picks a MIME type from a buffer's leading bytes, and how
 * content_type_for combines that with a file name. HTML patterns match after leading whitespace in
 * any letter case, and they need a space or ">" after them. Binary signatures win over the
 * extension. A name ending exactly in ".svg" skips sniffing. Otherwise the extension table
 * decides, and text/html is used for names it does not know. When nothing matches,
 * sniff_content_type returns an empty string.
 */
#include "shell/core/content_type.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// The whitespace accepted before a pattern is space, tab, CR, LF and form feed. Vertical tab
// appears in the rejected list below, so it is not part of that set.
TEST(ContentType, SniffsHtmlPatternsAfterWhiteSpaceInAnyCase) {
  const std::string html[] = {
      "<!DOCTYPE html>",
      "<!doctype HTML><p>",
      " \t\r\n\f<html>",
      "<HTML lang=ru>",
      "<head>",
      "<Script src=x>",
      "<iframe >",
      "<h1>Title",
      "<div>",
      "<font>",
      "<table>",
      "<a href=x>",
      "<style>",
      "<title>",
      "<b>",
      "<body>",
      "<br>",
      "<p>",
      "<!-- note -->",
      "\n\n<!--> x",
  };
  for (const std::string& data : html) {
    EXPECT_EQ(shell::sniff_content_type(data), "text/html") << data;
    // "app.js" maps to text/javascript in the table, so a text/html result here shows that the
    // sniffed type takes precedence over the extension.
    EXPECT_EQ(shell::content_type_for("app.js", data), "text/html") << data;
  }
  // A pattern must be followed by a space or ">"; other leading bytes stop the match.
  const std::string not_html[] = {
      "<html", "<htmlx>",  "<h2>",    "<abbr>", "<bx>",      "<br/>",
      "<!---", "\v<html>", "x<html>", "<p\n>",  "<!DOCTYPE", "\xEF\xBB\xBF<html>",
      "",
  };
  // Each sample here fails for a different reason: no terminator, a longer tag name, "/" or a
  // newline after the tag, "<!--" followed by "-", a vertical tab, or any other byte before the
  // tag. The empty buffer also fails.
  for (const std::string& data : not_html) {
    EXPECT_EQ(shell::sniff_content_type(data), "") << data;
    // With no sniffed match the name decides, so every rejected sample falls back to the ".js"
    // table entry.
    EXPECT_EQ(shell::content_type_for("app.js", data), "text/javascript") << data;
  }
}

// Rows with an empty type show that a partial prefix is not enough. "BM" needs a bitmap header
// after it, "RIFF" needs a known subtype, and three bytes are shorter than any signature.
TEST(ContentType, SniffsBinarySignatures) {
  const struct {
    std::string data;
    std::string_view type;
  } cases[] = {
      {"wOFF\0\1\0\0"s, "application/font-woff"},
      {"wOF2\0\1\0\0"s, "application/font-woff"},
      {"\0\1\0\0\0\x0F\0\x80"s, "application/font-sfnt"},
      {"OTTO\0\x0B\0\x80"s, "application/font-sfnt"},
      {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, "image/png"},
      {"\xFF\xD8\xFF\xE0"s, "image/jpeg"},
      {"GIF89a"s, "image/gif"},
      {"RIFF\x24\0\0\0WEBPVP8 "s, "image/webp"},
      {"RIFF\x24\0\0\0WAVEfmt "s, "audio/x-wav"},
      {"\0\0\0\x20"
       "ftypisom"s,
       "video/mp4"},
      {"\0\0\0\x1C"
       "ftypavif"s,
       "image/avif"},
      {"\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm"s, "video/webm"},
      {"ID3\x04"s, "audio/mpeg"},
      {"OggS\0\2"s, "audio/ogg"},
      {"PK\x03\x04\x14\0"s, "application/zip"},
      {"\x1F\x8B\x08\0"s, "application/gzip"},
      {"%PDF-1.7\n"s, "application/pdf"},
      {"\x7F"
       "ELF\2\1\1"s,
       "application/x-executable"},
      {"MZ\x90\0"s, "application/vnd.microsoft.portable-executable"},
      {"\0asm\1\0\0\0"s, "application/wasm"},
      {"\0\0\1\0\1\0\x10\x10"s, "image/vnd.microsoft.icon"},
      {"BM\x36\x03\0\0\0\0\0\0"s, "image/bmp"},
      {"BMW drives"s, ""},  // "BM" without a bitmap header is text
      {"RIFF\x24\0\0\0XXXX"s, ""},
      {"wOF"s, ""},  // too short for any signature
  };
  for (const auto& c : cases) {
    // The type is streamed as the failure message so that a failing row can be identified.
    EXPECT_EQ(shell::sniff_content_type(c.data), c.type) << c.type;
    // The signature decides whatever the extension says.
    if (!c.type.empty()) {
      // "file.txt" maps to text/plain in the table, so a match here proves the signature overrides
      // the name. Rows that sniff to nothing are skipped, because their result would come from the
      // extension.
      EXPECT_EQ(shell::content_type_for("file.txt", c.data), c.type);
    }
  }
}

// The ".svg" check is exact and case-sensitive. With ".svgz" the data is sniffed as HTML, and with
// ".SVG" the data is sniffed as PNG. For ".svg" even a PNG signature gives image/svg+xml, so the
// name is checked before sniffing.
TEST(ContentType, SvgNamesSkipSniffing) {
  EXPECT_EQ(shell::content_type_for("icon.svg", "<!-- x --><svg/>"), "image/svg+xml");
  EXPECT_EQ(shell::content_type_for("icon.svg", "\x89PNG\r\n\x1A\n"), "image/svg+xml");
  EXPECT_EQ(shell::content_type_for("icon.svgz", "<html>"), "text/html");
  EXPECT_EQ(shell::content_type_for("icon.SVG", "\x89PNG\r\n\x1A\n"), "image/png");
}

// The lookup key is the text after the last dot, so "a.tar.json" gives JSON. For "dir.css/file"
// that text is "css/file", which is not in the table. A name without a dot is looked up whole.
// Unknown keys and the empty name give text/html.
TEST(ContentType, FallsBackToTheExtensionTable) {
  const struct {
    std::string_view name;
    std::string_view type;
  } cases[] = {
      {"a.css", "text/css"},
      {"a.less", "text/css"},
      {"a.sass", "text/css"},
      {"a.styl", "text/css"},
      {"a.csv", "text/csv"},
      {"a.html", "text/html"},
      {"favicon.ico", "image/vnd.microsoft.icon"},
      {"a.js", "text/javascript"},
      {"a.mjs", "text/javascript"},
      {"manifest.json", "application/json"},
      {"a.jsonld", "application/ld+json"},
      {"a.mp4", "video/mp4"},
      {"a.bin", "application/octet-stream"},
      {"a.rtf", "application/rtf"},
      {"a.svg", "image/svg+xml"},
      {"a.txt", "text/plain"},
      {"fonts/fa-solid-900.woff2", "text/html"},  // unknown extension
      {"a.JS", "text/html"},                      // the table is case-sensitive
      {"notes", "text/html"},
      {"js", "text/javascript"},  // no ".": the whole name is looked up
      {"dir.css/file", "text/html"},
      {"a.tar.json", "application/json"},
      {"", "text/html"},
  };
  for (const auto& c : cases) {
    // "plain words" sniffs to nothing, so only the name decides each result.
    EXPECT_EQ(shell::content_type_for(c.name, "plain words"), c.type) << c.name;
  }
}

}  // namespace
