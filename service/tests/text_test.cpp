/*
 * Tests the text helpers the service relies on. They are a UTF-8 validator and code-point counter,
 * a form decoder that refuses broken escapes, a JSON string escaper, and a strict note-id parser
 * that reports overflow separately. A UTC millisecond formatter and a media-type normaliser are
 * tested too.
 */
#include "service/src/text.h"

#include <gtest/gtest.h>

namespace notes {
namespace {

TEST(Utf8, AcceptsWellFormedAndRejectsEveryIllFormedKind) {
  struct Case {
    std::string text;
    bool valid;
  };
  // The valid cases include the highest code points of three and four bytes. The invalid cases
  // cover overlong forms, surrogates, values above U+10FFFF, truncation and bad continuation
  // bytes.
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"Привет, мир", true},
      {"\xF0\x9F\x98\x80 emoji", true},
      {"\xEF\xBF\xBF", true},       // U+FFFF
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\x80", false},              // stray continuation
      {"\xC0\xAF", false},          // overlong '/'
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate U+D800
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xD0", false},          // truncated
      {"\xF0\x9F\x98", false},  // truncated
      {"\xE2\x28\xA1", false},  // bad continuation
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
  // Six two-byte Cyrillic letters plus one four-byte emoji make 16 bytes but 7 code points.
  EXPECT_EQ(count_code_points("Привет😀"), 7u);
}

TEST(Form, DecodesFieldsAndRefusesBrokenEncodings) {
  // "+" becomes a space, and %2B, %26 and %3D give the literal characters. When a name repeats,
  // the first value is kept, and a bare "flag" gets an empty value.
  const auto form = decode_form("username=%D0%AF+x&password=a%2Bb%26c%3D&username=second&flag");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->at("username"), "Я x");
  EXPECT_EQ(form->at("password"), "a+b&c=");
  EXPECT_EQ(form->at("flag"), "");
  // Covers a cut-off or non-hex escape, bytes that decode to invalid UTF-8, and an overlong
  // sequence in a name.
  for (const char* broken : {"a=%", "a=%4", "a=%zz", "a=%FF", "%C0%AF=1"}) {
    EXPECT_FALSE(decode_form(broken)) << broken;
  }
}

TEST(Json, EscapesQuotesBackslashesAndControlCharacters) {
  std::string out;
  append_json_string(out, std::string("a\"b\\c\n\t\x01\x1f") + std::string(1, '\0') + "ё/");
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\n\\t\\u0001\\u001f\\u0000ё/\"");
  // Long runs are scanned a word at a time: escapes at every offset of a word must still be seen.
  for (std::size_t at = 0; at < 24; ++at) {
    std::string text(24, 'x');
    text[at] = '"';
    std::string expected = "\"" + text.substr(0, at) + "\\\"" + text.substr(at + 1) + "\"";
    std::string escaped;
    append_json_string(escaped, text);
    EXPECT_EQ(escaped, expected) << at;
  }
}

TEST(NoteId, AcceptsCanonicalPositiveDecimalsOnly) {
  EXPECT_EQ(parse_note_id("1").id, 1);
  // INT64_MAX is accepted; one above it, or any longer number, is reported as overflow.
  EXPECT_EQ(parse_note_id("9223372036854775807").id, INT64_MAX);
  EXPECT_TRUE(parse_note_id("9223372036854775808").overflow);
  EXPECT_TRUE(parse_note_id("99999999999999999999999").overflow);
  // Each non-canonical form gives id 0 and no overflow, including a leading zero, a sign,
  // whitespace and escapes.
  for (const char* bad : {"", "0", "-1", "+1", "01", "1.5", "1e3", "abc", " 1", "0x10", "1%20"}) {
    const ParsedId parsed = parse_note_id(bad);
    EXPECT_FALSE(parsed.id) << bad;
    EXPECT_FALSE(parsed.overflow) << bad;
  }
}

TEST(Times, FormatsUtcWithMilliseconds) {
  EXPECT_EQ(format_utc_millis(0), "1970-01-01T00:00:00.000Z");
  // Checks the leap day of 2000 and that milliseconds are kept.
  EXPECT_EQ(format_utc_millis(951782400123), "2000-02-29T00:00:00.123Z");
  EXPECT_EQ(format_utc_millis(4102444799999), "2099-12-31T23:59:59.999Z");
}

TEST(MediaType, IgnoresCaseParametersAndSpaces) {
  EXPECT_EQ(media_type("Application/JSON; charset=utf-8"), "application/json");
  EXPECT_EQ(media_type(" application/x-www-form-urlencoded;charset=UTF-8"),
            "application/x-www-form-urlencoded");
  // An empty header gives an empty media type.
  EXPECT_EQ(media_type(""), "");
}

}  // namespace
}  // namespace notes
