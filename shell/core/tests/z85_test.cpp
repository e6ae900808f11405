/*
 * Tests z85_encode and z85_decode on a fixed vector, on a round trip over all byte values and on
 * edge groups. It also checks input that each function must refuse.
 */
#include "shell/core/z85.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

TEST(Z85, EncodesThePublishedTestVector) {
  const std::vector<unsigned char> bytes = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(shell::z85_encode(bytes), "HelloWorld");
  EXPECT_EQ(shell::z85_decode("HelloWorld"), bytes);
}

TEST(Z85, RoundTripsEveryByteValueAndTheExtremes) {
  std::vector<unsigned char> bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<unsigned char>(i));
  std::string text = shell::z85_encode(bytes);
  // 256 bytes make 64 four-byte groups of five characters each: 320.
  EXPECT_EQ(text.size(), 320u);
  EXPECT_EQ(shell::z85_decode(text), bytes);

  // An all-zero group encodes as five copies of the alphabet's first character, and an all-0xFF
  // group as the largest value that fits.
  EXPECT_EQ(shell::z85_encode(std::vector<unsigned char>(4, 0x00)), "00000");
  EXPECT_EQ(shell::z85_encode(std::vector<unsigned char>(4, 0xFF)), "%nSc0");
  EXPECT_EQ(shell::z85_encode({}), "");
  // A 16-byte key is 20 characters.
  EXPECT_EQ(shell::z85_encode(std::vector<unsigned char>(16, 0x5A)).size(), 20u);
}

TEST(Z85, RejectsMalformedInput) {
  // Encoding throws on a length that is not a multiple of 4, while decoding signals bad input by
  // returning nothing.
  EXPECT_THROW(shell::z85_encode(std::vector<unsigned char>(5)), std::invalid_argument);
  EXPECT_TRUE(shell::z85_decode("Hello"));
  EXPECT_FALSE(shell::z85_decode("Hell"));    // length not a multiple of 5
  EXPECT_FALSE(shell::z85_decode("Hell\""));  // '"' is not in the alphabet
  EXPECT_FALSE(shell::z85_decode("Hell~"));
  EXPECT_FALSE(shell::z85_decode("%nSc1"));  // 2^32: one above the largest group
}

}  // namespace
