#include "shell/core/percent_decode.h"

namespace shell {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct ByteRange {
  unsigned char low;
  unsigned char high;
};

// Length of the sequence a lead byte starts and the allowed range of its second byte
// (later bytes are always 80..BF); length 0 for bytes that cannot start a sequence.
struct LeadByte {
  int length;
  ByteRange second;
};

LeadByte classify_lead(unsigned char b) {
  if (b < 0x80) return {1, {0, 0}};
  if (b >= 0xC2 && b <= 0xDF) return {2, {0x80, 0xBF}};
  if (b == 0xE0) return {3, {0xA0, 0xBF}};
  if (b == 0xED) return {3, {0x80, 0x9F}};  // excludes the UTF-16 surrogates
  if (b >= 0xE1 && b <= 0xEF) return {3, {0x80, 0xBF}};
  if (b == 0xF0) return {4, {0x90, 0xBF}};
  if (b >= 0xF1 && b <= 0xF3) return {4, {0x80, 0xBF}};
  if (b == 0xF4) return {4, {0x80, 0x8F}};  // nothing above U+10FFFF
  return {0, {0, 0}};
}

}  // namespace

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    LeadByte lead = classify_lead(static_cast<unsigned char>(bytes[i]));
    if (lead.length == 1) {
      out.push_back(bytes[i++]);
      continue;
    }
    if (lead.length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    // Count how many bytes of the sequence are well formed; a short count is one maximal
    // ill-formed subpart and is replaced as a whole.
    int good = 1;
    while (good < lead.length && i + good < bytes.size()) {
      auto b = static_cast<unsigned char>(bytes[i + good]);
      ByteRange range = good == 1 ? lead.second : ByteRange{0x80, 0xBF};
      if (b < range.low || b > range.high) break;
      ++good;
    }
    if (good == lead.length) {
      out.append(bytes.substr(i, good));
    } else {
      out += kReplacement;
    }
    i += good;
  }
  return out;
}

std::string percent_decode_lossy(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return to_valid_utf8(bytes);
}

}  // namespace shell
