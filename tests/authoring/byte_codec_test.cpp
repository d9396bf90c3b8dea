#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "authoring/byte_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Header(uint32_t decoded, uint32_t stored, uint32_t escape) {
  Bytes b;
  for (uint32_t v : {decoded, stored, escape}) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  return b;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Expected stored forms worked out by hand from the layout: header, then literals and copies.
TEST(ByteCodec, GoldenBytes) {
  struct Case {
    const char* what;
    Bytes input;
    Bytes stored;
  };
  // 256 distinct values: every count is 1, so E = 0 and the literal 0 is doubled; no run repeats.
  Bytes allValues, allValuesStored = Header(256, 12 + 257, 0);
  for (int v = 0; v < 256; ++v) {
    allValues.push_back(static_cast<uint8_t>(v));
    allValuesStored.push_back(static_cast<uint8_t>(v));
  }
  allValuesStored.insert(allValuesStored.begin() + 12, 0);
  const Case cases[] = {
      {"empty: E is 0, the lowest of 256 zero counts", {}, Header(0, 12, 0)},
      {"one byte", {0x41}, Concat(Header(1, 13, 0), {0x41})},
      // A, B, C, D three times each; E = 0 (absent). At 4 and at 8 the longest run is 4 bytes, at distances
      // 4 (and 8 at position 8: equal length, the shorter distance wins). Distance 4 >= E is stored as 5.
      {"ABCD three times", {'A', 'B', 'C', 'D', 'A', 'B', 'C', 'D', 'A', 'B', 'C', 'D'},
       Concat(Header(12, 22, 0), {'A', 'B', 'C', 'D', 0, 5, 4, 0, 5, 4})},
      // Values 0-8 occur, so E = 9; the run 00 01 02 03 repeats at distance 4, below E: stored as 4.
      {"distance below E", {4, 5, 6, 7, 8, 0, 1, 2, 3, 0, 1, 2, 3},
       Concat(Header(13, 24, 9), {4, 5, 6, 7, 8, 0, 1, 2, 3, 9, 4, 4})},
      // Three equal bytes: at distance 1 a copy counts at most one byte, at 2 two bytes: all literals.
      {"short runs stay literal", {7, 7, 7}, Concat(Header(3, 15, 0), {7, 7, 7})},
      // Eight equal bytes: after four literals, distance 4 repeats four bytes.
      {"a run of eight", Bytes(8, 7), Concat(Header(8, 19, 0), {7, 7, 7, 7, 0, 5, 4})},
      {"every value once; the literal E doubled", allValues, allValuesStored},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompressBytes(c.input), c.stored) << c.what;
    ByteCodecResult back = DecompressBytes(c.stored);
    EXPECT_TRUE(back.ok()) << c.what;
    EXPECT_EQ(back.bytes, c.input) << c.what;
  }
}

// Hand-made streams the compressor would not write but the format allows.
TEST(ByteCodec, DecodesCopiesLongerThanTheirDistance) {
  // E = 0x80: literal 'x', then a copy of 10 at distance 1, then E E (a literal 0x80).
  Bytes stored = Concat(Header(12, 18, 0x80), {'x', 0x80, 1, 10, 0x80, 0x80});
  ByteCodecResult result = DecompressBytes(stored);
  ASSERT_TRUE(result.ok());
  Bytes expected(11, 'x');
  expected.push_back(0x80);
  EXPECT_EQ(result.bytes, expected);
  // Bytes behind the stored size are not read.
  stored.push_back(0x80);
  EXPECT_EQ(DecompressBytes(stored).bytes, expected);
}

TEST(ByteCodec, DistanceBytesAboveTheEscapeStandOneLower) {
  // E = 2: d = 3 stands for distance 2; d = 1 is distance 1.
  Bytes stored = Concat(Header(7, 21, 2), {'a', 'b', 2, 3, 2, 'c', 2, 1, 2});
  ByteCodecResult result = DecompressBytes(stored);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.bytes, (Bytes{'a', 'b', 'a', 'b', 'c', 'c', 'c'}));
}

TEST(ByteCodec, DamagedStreamsAreRefused) {
  struct Case {
    const char* what;
    Bytes stored;
    ByteCodecError error;
  };
  const Case cases[] = {
      {"short header", Bytes(11, 0), ByteCodecError::ShortHeader},
      {"stored size past the input", Concat(Header(1, 14, 0), {'a'}), ByteCodecError::BadSizes},
      {"stored size inside the header", Concat(Header(0, 11, 0), {'a'}), ByteCodecError::BadSizes},
      {"negative decoded size", Header(0xFFFFFFFF, 12, 0), ByteCodecError::BadSizes},
      {"decoded size no code could reach", Concat(Header(1000, 15, 0), {'a', 0, 1}), ByteCodecError::BadSizes},
      {"escape above 255", Concat(Header(1, 13, 256), {'a'}), ByteCodecError::BadEscape},
      {"negative escape", Concat(Header(1, 13, 0xFFFFFFFF), {'a'}), ByteCodecError::BadEscape},
      {"escape at the end", Concat(Header(1, 13, 9), {9}), ByteCodecError::TruncatedCode},
      {"copy without its length", Concat(Header(2, 15, 9), {'a', 9, 1}), ByteCodecError::TruncatedCode},
      {"copy before any output", Concat(Header(4, 15, 9), {9, 1, 4}), ByteCodecError::BadDistance},
      {"copy from before the start", Concat(Header(5, 16, 9), {'a', 9, 2, 4}), ByteCodecError::BadDistance},
      {"distance 0 below E", Concat(Header(5, 16, 9), {'a', 9, 0, 4}), ByteCodecError::BadDistance},
      {"distance 0 above E", Concat(Header(5, 16, 0), {'a', 0, 1, 4}), ByteCodecError::BadDistance},
      {"copy past the decoded size", Concat(Header(3, 16, 9), {'a', 9, 1, 4}), ByteCodecError::TooLong},
      {"literal past the decoded size", Concat(Header(1, 14, 9), {'a', 'b'}), ByteCodecError::TooLong},
      {"doubled E past the decoded size", Concat(Header(1, 15, 9), {'a', 9, 9}), ByteCodecError::TooLong},
      {"codes end early", Concat(Header(3, 14, 9), {'a', 'b'}), ByteCodecError::TooShort},
  };
  for (const Case& c : cases) {
    ByteCodecResult result = DecompressBytes(c.stored);
    EXPECT_EQ(result.error, c.error) << c.what;
    EXPECT_TRUE(result.bytes.empty()) << c.what;
  }
}

void ExpectRoundTrip(const Bytes& input, const std::string& what) {
  Bytes stored = CompressBytes(input);
  ByteCodecResult back = DecompressBytes(stored);
  ASSERT_TRUE(back.ok()) << what;
  EXPECT_EQ(back.bytes, input) << what;
}

TEST(ByteCodec, RoundTrips) {
  // Runs longer than 255 are cut into copies of at most 254 bytes.
  ExpectRoundTrip(Bytes(1000, 0x33), "a run of 1000");
  ExpectRoundTrip(Bytes(300, 0), "a run of 300 zeros");
  // Four literals, then copies that double while the distance allows (4, 8, ... 128), then copies capped
  // at 254 bytes (254, 254) and the rest (236, from distance 236: the shortest that reaches that length):
  // 12 + 4 + 9 x 3 bytes. Distances at or above E = 0 are stored plus 1.
  Bytes stored = CompressBytes(Bytes(1000, 0x33));
  EXPECT_EQ(stored.size(), 43u);
  EXPECT_EQ(Bytes(stored.end() - 9, stored.end()), (Bytes{0, 255, 254, 0, 255, 254, 0, 237, 236}));

  // Every escape case: E as a literal, and copies at distances just below, at and above E (254 gives 255).
  for (int escape : {0, 1, 3, 100, 253, 254, 255}) {
    Bytes input;
    std::mt19937 rng(static_cast<uint32_t>(escape));
    for (int v = 0; v < 256; ++v) {
      if (v != escape) input.insert(input.end(), 2, static_cast<uint8_t>(v));
    }
    std::shuffle(input.begin(), input.end(), rng);
    // E once, at the front, where no copy below reaches.
    input.insert(input.begin(), static_cast<uint8_t>(escape));
    const size_t prefix = input.size();
    for (int distance : {escape - 1, escape, escape + 1, 254}) {
      if (distance < kMinCopyLength || distance > kMaxCopyDistance) continue;
      Bytes piece(input.end() - distance, input.end());
      input.insert(input.end(), piece.begin(), piece.end());
    }
    ASSERT_EQ(CompressBytes(input)[8], escape);
    ExpectRoundTrip(input, "escape " + std::to_string(escape) + ", " + std::to_string(input.size() - prefix));
  }

  std::mt19937 rng(12345);
  for (int round = 0; round < 30; ++round) {
    Bytes input(rng() % 3000);
    // Small alphabets make many copies; the full one makes literals and escapes.
    const uint32_t alphabet = round % 3 == 0 ? 256 : 2 + round;
    for (uint8_t& b : input) b = static_cast<uint8_t>(rng() % alphabet);
    ExpectRoundTrip(input, "random round " + std::to_string(round));
  }
}

}  // namespace
