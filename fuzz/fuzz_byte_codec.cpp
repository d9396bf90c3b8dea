// Feeds arbitrary bytes to the byte decompressor (which must refuse damage without touching memory it does
// not own), and checks that compressing the same bytes, or what a stream decoded to, decodes back to them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "authoring/byte_codec.h"
#include "support/fuzz_setup.h"

namespace {
void ExpectRoundTrip(std::span<const uint8_t> bytes) {
  const std::vector<uint8_t> stored = CompressBytes(bytes);
  const ByteCodecResult back = DecompressBytes(stored);
  if (!back.ok() || !std::equal(back.bytes.begin(), back.bytes.end(), bytes.begin(), bytes.end())) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SetUpLikeThePlayer();
  const std::span<const uint8_t> input(data, size);
  const ByteCodecResult decoded = DecompressBytes(input);
  if (decoded.ok()) {
    ExpectRoundTrip(decoded.bytes);
  } else if (!decoded.bytes.empty()) {
    std::abort();
  }
  // The compressor searches 254 distances per byte: keep its inputs short enough for many runs a second.
  if (size <= 4096) ExpectRoundTrip(input);
  return 0;
}
