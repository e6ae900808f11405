#pragma once
// Z85 (ZeroMQ RFC 32): four bytes as five printable characters, safe inside JSON and script text.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Encodes data whose length is a multiple of 4; throws std::invalid_argument otherwise.
std::string z85_encode(std::span<const unsigned char> data);

// Decodes text whose length is a multiple of 5; nothing when the length, a character or a
// group's value (above 2^32 - 1) is invalid.
std::optional<std::vector<unsigned char>> z85_decode(std::string_view text);

}  // namespace shell
