#pragma once
// A small general-purpose byte compressor and its decompressor (authoring side; the player does not call
// them).
//
// Stored form, all integers little-endian:
//   int32 decoded size, int32 stored size (these 12 header bytes included), int32 escape byte E, then codes:
//   - a byte other than E is a literal;
//   - E, E is one literal byte E;
//   - E, d, n (d other than E) copies n bytes from distance d back in the output, where d - 1 stands for
//     the distance when d is above E (so a distance never needs the byte E itself).
// E is the byte value that occurs least often in the input, the lowest such value on a tie. The compressor
// looks back at most kMaxCopyDistance bytes and a copy never overlaps the bytes it repeats.
#include <cstdint>
#include <span>
#include <vector>

constexpr int kByteCodecHeaderSize = 12;
constexpr int kMaxCopyDistance = 254;
// Copies shorter than this are written as literals.
constexpr int kMinCopyLength = 4;

std::vector<uint8_t> CompressBytes(std::span<const uint8_t> input);

enum class ByteCodecError {
  None,
  ShortHeader,    // fewer than 12 bytes
  BadSizes,       // a negative size, a stored size outside the input, or a decoded size no code could reach
  BadEscape,      // an escape byte outside 0-255
  TruncatedCode,  // a code runs past the stored size
  BadDistance,    // a copy from before the start of the output (distance 0 included)
  TooLong,        // the codes produce more than the decoded size
  TooShort,       // the codes end before the decoded size is reached
};

struct ByteCodecResult {
  std::vector<uint8_t> bytes;
  ByteCodecError error = ByteCodecError::None;
  bool ok() const { return error == ByteCodecError::None; }
};

// Decodes the stored form at the start of input (bytes past the stored size are not read). Every copy is
// checked against the output written so far and the declared sizes: a damaged stream gives an error and no
// bytes, never a read or write out of bounds.
ByteCodecResult DecompressBytes(std::span<const uint8_t> input);
