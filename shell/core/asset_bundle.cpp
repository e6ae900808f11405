/*
 * Decodes one complete Brotli stream and finds bundle entries by key. The decoder is created per
 * call with default allocators and released by a unique_ptr on every return. The loop takes output
 * from the decoder in pieces and refuses anything above max_size. It also refuses truncation,
 * errors and trailing bytes. AssetBundle::read finds the key with a binary search, then decodes
 * that entry.
 */
#include "shell/core/asset_bundle.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace shell {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

}  // namespace

std::optional<std::string> brotli_decompress(std::span<const unsigned char> stream,
                                             std::size_t max_size) {
  Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  std::string out;
  while (true) {
    // No output buffer of our own: the decoder keeps the output and hands it over in pieces.
    std::size_t available_out = 0;
    // Zero output space makes the decoder keep its output internally, and BrotliDecoderTakeOutput
    // then hands it over.
    BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, nullptr, nullptr);
    std::size_t produced = 0;
    const std::uint8_t* chunk = BrotliDecoderTakeOutput(decoder.get(), &produced);
    // Comparing against the room left means out.size()+produced is never computed, and out.size()
    // stays at or below max_size. With the 64 MiB bound and 60 MiB already kept, a 5 MiB piece is
    // refused.
    if (produced > max_size - out.size()) return std::nullopt;
    out.append(reinterpret_cast<const char*>(chunk), produced);
    switch (result) {
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_SUCCESS:
        // The stream is complete, but output may still be held inside the decoder; loop again to
        // take it.
        if (BrotliDecoderHasMoreOutput(decoder.get())) continue;
        // Bytes after the end of the stream mean the entry is not one stream.
        if (available_in != 0) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the stream ends early
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
    // Any other result value is refused.
    return std::nullopt;
  }
}

std::optional<std::string> AssetBundle::read(std::string_view key) const {
  // The binary search needs entries_ sorted by key in byte order.
  auto entry = std::lower_bound(
      entries_.begin(), entries_.end(), key,
      [](const AssetEntry& candidate, std::string_view wanted) { return candidate.key < wanted; });
  // lower_bound gives the first key not less than the one wanted, so equality must still be
  // checked.
  if (entry == entries_.end() || entry->key != key) return std::nullopt;
  return brotli_decompress({entry->data, entry->size});
}

}  // namespace shell
