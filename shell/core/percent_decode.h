#pragma once
// Percent-decoding of URL paths into valid UTF-8.

#include <string>
#include <string_view>

namespace shell {

// Replaces every "%XX" (two hex digits, either case) by its byte and keeps any other "%" as it
// stands; then every ill-formed UTF-8 sequence becomes U+FFFD (one per maximal ill-formed
// subpart, as the Unicode standard recommends), so the result is always valid UTF-8.
std::string percent_decode_lossy(std::string_view text);

// The UTF-8 clean-up step on its own.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace shell
