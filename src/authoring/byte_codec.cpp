/*
 * Implements a byte codec. CompressBytes picks the rarest byte value as the escape and replaces
 * each run of at least kMinCopyLength bytes that repeats within the last kMaxCopyDistance bytes by
 * a three-byte code. It doubles each literal escape byte and fills the header last, once the
 * output size is known. DecompressBytes validates the header, then replays literals and copies,
 * checking every step against the declared decoded size and the output already written.
 */
#include "authoring/byte_codec.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

void PutI32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

int32_t GetI32(std::span<const uint8_t> in, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t{in[at + static_cast<size_t>(i)]} << (8 * i);
  return static_cast<int32_t>(value);
}

uint8_t LeastFrequentByte(std::span<const uint8_t> input) {
  std::array<size_t, 256> counts{};
  // Unseen values keep count 0, so with fewer than 256 distinct byte values the escape is a byte
  // absent from the input and costs no doubling.
  for (uint8_t b : input) ++counts[b];
  // min_element keeps the first of equal counts: the lowest value on a tie.
  return static_cast<uint8_t>(std::min_element(counts.begin(), counts.end()) - counts.begin());
}

// The longest earlier run that repeats at position i, over distances 1 to kMaxCopyDistance; each distance
// counts at most distance bytes, so a copy never overlaps what it repeats. The first longest wins.
struct Match {
  size_t distance = 0;
  size_t length = 0;
};

Match LongestMatch(std::span<const uint8_t> input, size_t i) {
  Match best;
  const size_t remaining = input.size() - i;
  const size_t farthest = std::min<size_t>(kMaxCopyDistance, i);
  for (size_t distance = 1; distance <= farthest; ++distance) {
    // Capping at the distance keeps a copy from overlapping: at distance 3 with 10 bytes left, at
    // most 3 bytes are compared.
    const size_t limit = std::min(distance, remaining);
    // A distance whose cap is not above the best length so far cannot beat it; skipping it also
    // keeps the first longest match.
    if (limit <= best.length) continue;
    const uint8_t* from = input.data() + i - distance;
    const uint8_t* here = input.data() + i;
    size_t length = 0;
    while (length < limit && from[length] == here[length]) ++length;
    if (length > best.length) best = Match{distance, length};
  }
  return best;
}

}  // namespace

std::vector<uint8_t> CompressBytes(std::span<const uint8_t> input) {
  const uint8_t escape = LeastFrequentByte(input);
  std::vector<uint8_t> out(kByteCodecHeaderSize, 0);
  out.reserve(kByteCodecHeaderSize + input.size() + input.size() / 8 + 16);
  for (size_t i = 0; i < input.size();) {
    const Match match = LongestMatch(input, i);
    if (match.length >= static_cast<size_t>(kMinCopyLength)) {
      out.push_back(escape);
      // Distances at or above the escape shift up by one, so this byte never equals the escape.
      // With escape 7, distance 7 is written as 8 while distance 6 stays 6. The length fits a byte
      // because it is at most the distance, at most 254.
      out.push_back(static_cast<uint8_t>(match.distance >= escape ? match.distance + 1 : match.distance));
      out.push_back(static_cast<uint8_t>(match.length));
      i += match.length;
      continue;
    }
    out.push_back(input[i]);
    if (input[i] == escape) out.push_back(escape);
    ++i;
  }
  // The stored size counts the header too, so it equals the whole output size.
  PutI32(out, 0, static_cast<uint32_t>(input.size()));
  PutI32(out, 4, static_cast<uint32_t>(out.size()));
  PutI32(out, 8, escape);
  return out;
}

ByteCodecResult DecompressBytes(std::span<const uint8_t> input) {
  ByteCodecResult result;
  // Every error path goes through fail, which clears the partial output so that a failed result
  // carries no bytes.
  auto fail = [&result](ByteCodecError error) {
    result.bytes.clear();
    result.error = error;
    return result;
  };
  if (input.size() < static_cast<size_t>(kByteCodecHeaderSize)) return fail(ByteCodecError::ShortHeader);
  const int32_t decodedSize = GetI32(input, 0);
  const int32_t storedSize = GetI32(input, 4);
  const int32_t escapeField = GetI32(input, 8);
  if (decodedSize < 0 || storedSize < kByteCodecHeaderSize || static_cast<size_t>(storedSize) > input.size()) {
    return fail(ByteCodecError::BadSizes);
  }
  // A code of three bytes yields at most 255 bytes: a larger decoded size is damage, and is refused before
  // anything is allocated for it.
  const int64_t codeBytes = int64_t{storedSize} - kByteCodecHeaderSize;
  // Each code byte yields at most 85 output bytes (255 from a three-byte copy). For example, 10
  // code bytes allow at most 850 decoded bytes, which also bounds the reserve below.
  if (int64_t{decodedSize} > codeBytes * 85) return fail(ByteCodecError::BadSizes);
  if (escapeField < 0 || escapeField > 255) return fail(ByteCodecError::BadEscape);
  const uint8_t escape = static_cast<uint8_t>(escapeField);

  std::vector<uint8_t>& out = result.bytes;
  out.reserve(static_cast<size_t>(decodedSize));
  const size_t wanted = static_cast<size_t>(decodedSize);
  const size_t end = static_cast<size_t>(storedSize);
  for (size_t pos = kByteCodecHeaderSize; pos < end;) {
    const uint8_t b = input[pos++];
    if (b != escape) {
      if (out.size() >= wanted) return fail(ByteCodecError::TooLong);
      out.push_back(b);
      continue;
    }
    if (pos >= end) return fail(ByteCodecError::TruncatedCode);
    const uint8_t d = input[pos++];
    if (d == escape) {
      if (out.size() >= wanted) return fail(ByteCodecError::TooLong);
      out.push_back(escape);
      continue;
    }
    if (pos >= end) return fail(ByteCodecError::TruncatedCode);
    const size_t length = input[pos++];
    // Undoes the compressor's shift: a byte above the escape stands for one less.
    const size_t distance = d > escape ? d - 1u : d;
    if (distance == 0 || distance > out.size()) return fail(ByteCodecError::BadDistance);
    if (length > wanted - out.size()) return fail(ByteCodecError::TooLong);
    // Byte by byte, so that a copy longer than its distance repeats a pattern.
    for (size_t k = 0; k < length; ++k) out.push_back(out[out.size() - distance]);
  }
  // Codes that end before the declared size is reached are refused as well, so a successful result
  // has exactly decodedSize bytes.
  if (out.size() != wanted) return fail(ByteCodecError::TooShort);
  return result;
}
