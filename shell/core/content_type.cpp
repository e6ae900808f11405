/*
 * Guesses a MIME type for served data. content_type_for sniffs the bytes first and falls back to
 * the file name's extension. Sniffing checks a table of fixed byte signatures, then formats that
 * name their kind further in (RIFF, ISO media, AIFF, EBML, bitmap), then the HTML patterns. Every
 * answer is a view of a string literal, so a caller may keep it; an empty view means the bytes
 * were not recognised.
 */
#include "shell/core/content_type.h"

#include <array>

namespace shell {
namespace {

using namespace std::string_view_literals;

// Bytes that must stand at an offset of the data.
struct Signature {
  // Usually 0; the tar entry looks at 257, so only data of at least 262 bytes can match it.
  std::size_t offset;
  std::string_view magic;
  std::string_view type;
};

// Checked in order; the first match wins. Longer or more specific signatures come before
// shorter ones that share their start.
constexpr std::array kSignatures = {
    // Images
    Signature{0, "\x89PNG\r\n\x1A\n"sv, "image/png"},
    Signature{0, "\xFF\xD8\xFF"sv, "image/jpeg"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{0, "II*\0"sv, "image/tiff"},
    Signature{0, "MM\0*"sv, "image/tiff"},
    Signature{0, "\0\0\1\0"sv, "image/vnd.microsoft.icon"},
    Signature{0, "8BPS"sv, "image/vnd.adobe.photoshop"},
    Signature{0, "\xFF\x0A"sv, "image/jxl"},
    Signature{0, "\0\0\0\x0CJXL \r\n\x87\n"sv, "image/jxl"},
    // Audio
    Signature{0, "ID3"sv, "audio/mpeg"},
    Signature{0, "\xFF\xFB"sv, "audio/mpeg"},
    Signature{0, "\xFF\xF3"sv, "audio/mpeg"},
    Signature{0, "\xFF\xF2"sv, "audio/mpeg"},
    Signature{0, "OggS"sv, "audio/ogg"},
    Signature{0, "fLaC"sv, "audio/x-flac"},
    Signature{0, "MThd"sv, "audio/midi"},
    Signature{0, "#!AMR"sv, "audio/amr"},
    // Video
    Signature{0, "FLV\x01"sv, "video/x-flv"},
    Signature{0, "\0\0\1\xBA"sv, "video/mpeg"},
    Signature{0, "\0\0\1\xB3"sv, "video/mpeg"},
    // Archives
    Signature{0, "PK\x03\x04"sv, "application/zip"},
    Signature{0, "PK\x05\x06"sv, "application/zip"},
    Signature{0, "PK\x07\x08"sv, "application/zip"},
    Signature{0, "\x1F\x8B\x08"sv, "application/gzip"},
    Signature{0, "BZh"sv, "application/x-bzip2"},
    Signature{0,
              "\xFD"
              "7zXZ\0"sv,
              "application/x-xz"},
    Signature{0, "7z\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"},
    Signature{0, "Rar!\x1A\x07"sv, "application/vnd.rar"},
    Signature{0, "\x28\xB5\x2F\xFD"sv, "application/zstd"},
    Signature{257, "ustar"sv, "application/x-tar"},
    // Documents
    Signature{0, "%PDF-"sv, "application/pdf"},
    Signature{0, "{\\rtf"sv, "application/rtf"},
    Signature{0, "%!PS"sv, "application/postscript"},
    Signature{0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, "application/x-ole-storage"},
    Signature{0, "SQLite format 3\0"sv, "application/vnd.sqlite3"},
    // Executables and binary code
    Signature{0,
              "\x7F"
              "ELF"sv,
              "application/x-executable"},
    Signature{0, "MZ"sv, "application/vnd.microsoft.portable-executable"},
    Signature{0, "\xFE\xED\xFA\xCE"sv, "application/x-mach-binary"},
    Signature{0, "\xFE\xED\xFA\xCF"sv, "application/x-mach-binary"},
    Signature{0, "\xCE\xFA\xED\xFE"sv, "application/x-mach-binary"},
    Signature{0, "\xCF\xFA\xED\xFE"sv, "application/x-mach-binary"},
    Signature{0, "\0asm"sv, "application/wasm"},
    Signature{0, "\xCA\xFE\xBA\xBE"sv, "application/java-vm"},
    // Web fonts
    Signature{0, "wOFF"sv, "application/font-woff"},
    Signature{0, "wOF2"sv, "application/font-woff"},
    Signature{0, "\0\1\0\0\0"sv, "application/font-sfnt"},
    Signature{0, "OTTO"sv, "application/font-sfnt"},
    Signature{0, "ttcf"sv, "application/font-sfnt"},
};

bool has_at(std::string_view data, std::size_t offset, std::string_view magic) {
  // The size test comes first so substr never starts past the end; data shorter than offset plus
  // magic simply does not match.
  return data.size() >= offset + magic.size() && data.substr(offset, magic.size()) == magic;
}

// RIFF containers name their format at offset 8.
std::string_view sniff_riff(std::string_view data) {
  // The four bytes between RIFF and the format name are not examined.
  if (!has_at(data, 0, "RIFF")) return {};
  if (has_at(data, 8, "WEBP")) return "image/webp";
  if (has_at(data, 8, "WAVE")) return "audio/x-wav";
  if (has_at(data, 8, "AVI ")) return "video/x-msvideo";
  return {};
}

// ISO base media files ("ftyp" box at offset 4) name their major brand at offset 8.
std::string_view sniff_iso_media(std::string_view data) {
  // At least 12 bytes are needed to read the four-byte brand at offset 8.
  if (!has_at(data, 4, "ftyp") || data.size() < 12) return {};
  std::string_view brand = data.substr(8, 4);
  if (brand == "avif" || brand == "avis") return "image/avif";
  if (brand == "heic" || brand == "heix" || brand == "mif1" || brand == "msf1") {
    return "image/heif";
  }
  if (brand == "M4A ") return "audio/mp4";
  if (brand == "qt  ") return "video/quicktime";
  // Any brand that starts with 3gp matches, whatever its fourth byte.
  if (brand.substr(0, 3) == "3gp") return "video/3gpp";
  // Every other ftyp brand, known or not, is reported as MP4.
  return "video/mp4";
}

std::string_view sniff_misc(std::string_view data) {
  if (has_at(data, 0, "FORM") && (has_at(data, 8, "AIFF") || has_at(data, 8, "AIFC"))) {
    return "audio/aiff";
  }
  // EBML header: WebM names its document type in the first bytes, anything else is Matroska.
  if (has_at(data, 0, "\x1A\x45\xDF\xA3")) {
    // Only the first 64 bytes are searched, so a header that names webm later than that reads as
    // Matroska.
    return data.substr(0, 64).find("webm") != std::string_view::npos ? "video/webm"
                                                                     : "video/x-matroska";
  }
  // "BM" alone is common in text; a bitmap file header also has four zero reserved bytes.
  if (has_at(data, 0, "BM") && has_at(data, 6, std::string_view("\0\0\0\0", 4))) {
    return "image/bmp";
  }
  return {};
}

// Only ASCII letters change; every other byte, non-ASCII included, is compared as it is.
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The five white-space bytes of the HTML standard: space, tab, line feed, form feed and carriage
// return.
bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The HTML patterns of the WHATWG MIME Sniffing standard: after leading white space, one of
// these (ASCII letters in any case) followed by a space or ">".
bool looks_like_html(std::string_view data) {
  static constexpr std::array<std::string_view, 17> kPatterns = {"<!DOCTYPE HTML",
                                                                 "<HTML",
                                                                 "<HEAD",
                                                                 "<SCRIPT",
                                                                 "<IFRAME",
                                                                 "<H1",
                                                                 "<DIV",
                                                                 "<FONT",
                                                                 "<TABLE",
                                                                 "<A",
                                                                 "<STYLE",
                                                                 "<TITLE",
                                                                 "<B",
                                                                 "<BODY",
                                                                 "<BR",
                                                                 "<P",
                                                                 "<!--"};
  // Leading white space is skipped first, so a newline and spaces before <html> still match.
  std::size_t start = 0;
  while (start < data.size() && is_html_space(data[start])) ++start;
  std::string_view rest = data.substr(start);
  for (std::string_view pattern : kPatterns) {
    // A pattern needs one more byte after it for the terminator, so "<p" alone is not HTML but
    // "<p>" is.
    if (rest.size() <= pattern.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < pattern.size() && same; ++i) {
      // Data is uppercased and patterns are already uppercase, so "<Div " matches "<DIV".
      same = ascii_upper(rest[i]) == pattern[i];
    }
    char terminator = rest[pattern.size()];
    // The terminator keeps "<A" and "<B" from matching longer tags such as "<ABBR>" or "<BUTTON>".
    if (same && (terminator == ' ' || terminator == '>')) return true;
  }
  return false;
}

}  // namespace

// The order is fixed: signature table, RIFF, ISO media, other formats, then HTML. The first
// non-empty answer is returned, and text that is not HTML gives an empty view.
std::string_view sniff_content_type(std::string_view data) {
  for (const Signature& signature : kSignatures) {
    if (has_at(data, signature.offset, signature.magic)) return signature.type;
  }
  for (auto sniff : {sniff_riff, sniff_iso_media, sniff_misc}) {
    std::string_view type = sniff(data);
    if (!type.empty()) return type;
  }
  // HTML is tried only after every binary check has failed.
  if (looks_like_html(data)) return "text/html";
  // An empty view means no match; content_type_for then uses the extension.
  return {};
}

std::string_view content_type_by_extension(std::string_view name) {
  struct Extension {
    std::string_view last_part;
    std::string_view type;
  };
  // Matched exactly, so case matters: style.CSS is not found and falls back to text/html.
  static constexpr std::array kExtensions = {
      Extension{"css", "text/css"},
      Extension{"less", "text/css"},
      Extension{"sass", "text/css"},
      Extension{"styl", "text/css"},
      Extension{"csv", "text/csv"},
      Extension{"html", "text/html"},
      Extension{"ico", "image/vnd.microsoft.icon"},
      Extension{"js", "text/javascript"},
      Extension{"mjs", "text/javascript"},
      Extension{"json", "application/json"},
      Extension{"jsonld", "application/ld+json"},
      Extension{"mp4", "video/mp4"},
      Extension{"bin", "application/octet-stream"},
      Extension{"rtf", "application/rtf"},
      Extension{"svg", "image/svg+xml"},
      Extension{"txt", "text/plain"},
  };
  std::size_t dot = name.rfind('.');
  // Only the part after the last dot counts: app.min.js gives js and so text/javascript. A name
  // with no dot is compared whole.
  std::string_view last_part = dot == std::string_view::npos ? name : name.substr(dot + 1);
  for (const Extension& extension : kExtensions) {
    if (extension.last_part == last_part) return extension.type;
  }
  // Unknown or missing extensions are served as HTML.
  return "text/html";
}

std::string_view content_type_for(std::string_view name, std::string_view data) {
  // SVG is text, so its bytes could match an HTML pattern such as a leading "<!-- " comment. Names
  // ending .svg skip sniffing and get image/svg+xml from the table. The test is case-sensitive, so
  // a .SVG name is sniffed.
  if (!name.ends_with(".svg")) {
    std::string_view sniffed = sniff_content_type(data);
    if (!sniffed.empty() && sniffed != "text/plain") return sniffed;
  }
  // Reached for .svg names and for data that sniffing did not recognise.
  return content_type_by_extension(name);
}

}  // namespace shell
