#pragma once
// The page's files, compiled into the executable: one Brotli stream per file, looked up by key.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace shell {

struct AssetEntry {
  std::string_view key;  // "/"-rooted path below the front-end folder, e.g. "/index.html"
  const unsigned char* data;
  std::size_t size;
};

class AssetBundle {
 public:
  // entries must be sorted by key (byte order) and unique; the bundle does not copy them.
  constexpr AssetBundle(const AssetEntry* entries, std::size_t count) : entries_(entries, count) {}

  // Decompresses the entry with exactly this key into a fresh buffer; nothing when the key is
  // absent or its stream is malformed, truncated, followed by extra bytes or larger than
  // kMaxFileSize.
  std::optional<std::string> read(std::string_view key) const;

  std::span<const AssetEntry> entries() const { return entries_; }

  // Page files are a few kilobytes; the bound stops a damaged stream from expanding without end.
  static constexpr std::size_t kMaxFileSize = std::size_t{64} << 20;

 private:
  std::span<const AssetEntry> entries_;
};

// Decodes one complete Brotli stream, with the same rules as AssetBundle::read.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> stream,
                                             std::size_t max_size = AssetBundle::kMaxFileSize);

}  // namespace shell
