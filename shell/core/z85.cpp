/*
 * Converts between bytes and Z85 text. Each group of four bytes, read as a big-endian 32-bit
 * number, becomes five base-85 digits taken from kAlphabet. kDigitOf, built at compile time, maps
 * each character back to its digit for decoding.
 */
#include "shell/core/z85.h"

#include <array>
#include <cstdint>
#include <stdexcept>

namespace shell {
namespace {

constexpr std::string_view kAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
static_assert(kAlphabet.size() == 85);

// Every byte outside the alphabet keeps -1, which z85_decode treats as invalid.
constexpr std::array<int, 256> make_digit_table() {
  std::array<int, 256> table{};
  for (int& digit : table) digit = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  }
  return table;
}
constexpr std::array<int, 256> kDigitOf = make_digit_table();

}  // namespace

std::string z85_encode(std::span<const unsigned char> data) {
  if (data.size() % 4 != 0) throw std::invalid_argument("z85: length is not a multiple of 4");
  std::string text;
  text.reserve(data.size() / 4 * 5);
  for (std::size_t i = 0; i < data.size(); i += 4) {
    std::uint32_t value = (std::uint32_t{data[i]} << 24) | (std::uint32_t{data[i + 1]} << 16) |
                          (std::uint32_t{data[i + 2]} << 8) | std::uint32_t{data[i + 3]};
    char group[5];
    // Filling the group from its end puts the most significant digit first.
    for (int k = 4; k >= 0; --k) {
      group[k] = kAlphabet[value % 85];
      value /= 85;
    }
    text.append(group, 5);
  }
  return text;
}

std::optional<std::vector<unsigned char>> z85_decode(std::string_view text) {
  if (text.size() % 5 != 0) return std::nullopt;
  std::vector<unsigned char> data;
  data.reserve(text.size() / 5 * 4);
  for (std::size_t i = 0; i < text.size(); i += 5) {
    // Five digits reach 85^5 - 1 = 4437053124, more than 32 bits can hold, so the sum is built in
    // 64 bits before the range check.
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < 5; ++k) {
      int digit = kDigitOf[static_cast<unsigned char>(text[i + k])];
      if (digit < 0) return std::nullopt;
      value = value * 85 + static_cast<std::uint64_t>(digit);
    }
    if (value > 0xFFFFFFFFu) return std::nullopt;
    for (int shift = 24; shift >= 0; shift -= 8) {
      data.push_back(static_cast<unsigned char>(value >> shift));
    }
  }
  return data;
}

}  // namespace shell
