#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error_report.h"
#include "data/scramble.h"
#include "data_test_support.h"
#include "platform/services.h"
#include "writers/keyed_data_file.h"

namespace {

using datatest::ErrorRecorder;

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

// The XOR stream that each key set puts over twelve zero bytes, worked out by hand from the generator.
TEST(Scramble, ExactBytesForKnownKeys) {
  struct Case {
    uint8_t keys[3];
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {{1, 2, 3}, Bytes({0x00, 0x04, 0x06, 0x06, 0x01, 0x02, 0x06, 0x07, 0x01, 0x05, 0x07, 0x06})},
      {{0, 0, 5}, Bytes({0x00, 0x01, 0x04, 0x00, 0x07, 0x05, 0x02, 0x07, 0x00, 0x07, 0x01, 0x06})},
      {{7, 0, 0}, Bytes({0x00, 0x04, 0x02, 0x01, 0x06, 0x00, 0x07, 0x02, 0x04, 0x04, 0x06, 0x06})},
      {{255, 128, 64}, Bytes({0x00, 0x07, 0x04, 0x02, 0x07, 0x06, 0x03, 0x01, 0x02, 0x00, 0x01, 0x01})},
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> image(12, 0);
    ASSERT_TRUE(ScrambleDataBuffer("x", image, 0, 12, 3, k.keys, kScramblePassOnly, nullptr));
    EXPECT_EQ(image, k.expected) << int(k.keys[0]) << "," << int(k.keys[1]) << "," << int(k.keys[2]);
  }
}

TEST(Scramble, RangeOffsetsAndOddLengths) {
  // Seven bytes behind a header of three: passes 2 and 3 stop at the last visited position below end.
  std::vector<uint8_t> image = Bytes({9, 9, 9, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41});
  const uint8_t keys[3] = {9, 8, 7};
  ASSERT_TRUE(ScrambleDataBuffer("x", image, 3, 10, 3, keys, kScramblePassOnly, nullptr));
  EXPECT_EQ(image, Bytes({9, 9, 9, 65, 64, 67, 68, 65, 70, 70}));
}

TEST(Scramble, AllZeroKeysLeaveTheImageAlone) {
  std::vector<uint8_t> image = Bytes({1, 2, 3, 4});
  uint8_t slots[3] = {0xAA, 0xBB, 0xCC};
  const uint8_t keys[3] = {0, 0, 0};
  ASSERT_TRUE(ScrambleDataBuffer("x", image, 0, 4, 3, keys, kScrambleWrite, slots));
  EXPECT_EQ(image, Bytes({1, 2, 3, 4}));
  EXPECT_EQ(slots[0], 0xAA);  // no check byte written
  ErrorRecorder errors;
  ASSERT_TRUE(ScrambleDataBuffer("x", image, 0, 4, 3, keys, kScrambleVerify, slots));
  EXPECT_TRUE(errors.reports.empty());
}

TEST(Scramble, SecondCallRestoresAndUsesTheSharedGenerator) {
  std::vector<uint8_t> original;
  for (int i = 0; i < 301; ++i) original.push_back(static_cast<uint8_t>(i * 7));
  std::vector<uint8_t> image = original;
  const uint8_t keys[3] = {0x12, 0x34, 0x56};
  ScrambleDataBuffer("x", image, 0, image.size(), 3, keys, kScramblePassOnly, nullptr);
  EXPECT_NE(image, original);
  // The last pass seeded the shared generator with key 0x56 and drew one value per fifth byte.
  uint32_t state = 0x56;
  for (int i = 0; i < 301; i += 5) state = state * 214013u + 2531011u;
  EXPECT_EQ(CrtGetState(), state);
  ScrambleDataBuffer("x", image, 0, image.size(), 3, keys, kScramblePassOnly, nullptr);
  EXPECT_EQ(image, original);
}

// The plain definition: seed, then one generator draw per visited byte in rising order.
void ReferenceScramble(std::vector<uint8_t>& image, size_t start, const uint8_t keys[3]) {
  const size_t steps[3] = {1, 2, 5};
  for (int p = 0; p < 3; ++p) {
    CrtSeed(keys[p]);
    for (size_t i = start; i < image.size(); i += steps[p]) image[i] ^= static_cast<uint8_t>((CrtRand() & 0xFF000) >> 12);
  }
}

TEST(Scramble, MatchesThePlainDefinitionForEveryLength) {
  for (size_t length = 0; length < 90; ++length) {
    for (size_t start : {size_t{0}, size_t{3}}) {
      std::vector<uint8_t> image(start + length);
      for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 37 + length);
      std::vector<uint8_t> expected = image;
      const uint8_t keys[3] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length * 7 + 1), 0xA5};
      ReferenceScramble(expected, start, keys);
      const uint32_t expectedState = CrtGetState();
      ScrambleDataBuffer("x", image, start, image.size(), 3, keys, kScramblePassOnly, nullptr);
      EXPECT_EQ(image, expected) << length << " " << start;
      EXPECT_EQ(CrtGetState(), expectedState) << length << " " << start;
    }
  }
}

TEST(Scramble, OneByteRangeIsVisitedByAllThreePasses) {
  std::vector<uint8_t> image = Bytes({0x00});
  const uint8_t keys[3] = {0x40, 0x80, 0xC0};
  ScrambleDataBuffer("x", image, 0, 1, 3, keys, kScramblePassOnly, nullptr);
  uint8_t expected = 0;
  for (uint32_t key : {0x40u, 0x80u, 0xC0u}) {
    uint32_t s = key * 214013u + 2531011u;
    expected ^= static_cast<uint8_t>((((s >> 16) & 0x7FFF) & 0xFF000) >> 12);
  }
  EXPECT_EQ(image[0], expected);
}

TEST(Scramble, CheckByteWriteAndVerify) {
  std::vector<uint8_t> image = Bytes({0xEE, 0x10, 0x20, 0xF0, 0x05, 0x99});  // header byte, 4 data bytes, trailer
  uint8_t slots[3] = {7, 7, 7};
  const uint8_t keys[3] = {3, 0, 0};
  ASSERT_TRUE(ScrambleDataBuffer("f.dat", image, 1, 5, 3, keys, kScrambleWrite, slots));
  EXPECT_EQ(slots[0], (0x10 + 0x20 + 0xF0 + 0x05) & 0xFF);
  EXPECT_EQ(slots[1], 0);
  EXPECT_EQ(slots[2], 0);
  EXPECT_EQ(ComputeCheckByte(Bytes({0xFF, 0xFF, 0x03}), 0, 3), 0x01);

  // Read it back the way the readers do: unscramble, then verify with key count 0.
  ErrorRecorder errors;
  ASSERT_TRUE(ScrambleDataBuffer("f.dat", image, 1, 5, 3, keys, kScramblePassOnly, nullptr));
  EXPECT_EQ(image, Bytes({0xEE, 0x10, 0x20, 0xF0, 0x05, 0x99}));
  EXPECT_TRUE(ScrambleDataBuffer("f.dat", image, 1, 5, 0, nullptr, kScrambleVerify, slots));
  // A damaged byte behind the checked range goes unnoticed.
  image[5] ^= 0xFF;
  EXPECT_TRUE(ScrambleDataBuffer("f.dat", image, 1, 5, 0, nullptr, kScrambleVerify, slots));
  EXPECT_TRUE(errors.reports.empty());
  EXPECT_TRUE(errors.exits.empty());
  // Inside the range: the message with the file name, then exit code 1.
  image[2] ^= 1;
  EXPECT_FALSE(ScrambleDataBuffer("f.dat", image, 1, 5, 0, nullptr, kScrambleVerify, slots));
  ASSERT_EQ(errors.reports.size(), 1u);
  EXPECT_EQ(errors.reports[0].message,
            "\x83t\x83@\x83\x43\x83\x8B f.dat \x82\xAA\x89\xFC\xE2\x82\x82\xB3\x82\xEA\x82\xBD\x82\xA9\x81\x41\x94j"
            "\x91\xB9\x82\xB5\x82\xC4\x82\xA2\x82\xE9\x89\xC2\x94\x5C\x90\xAB\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82"
            "\xB7\x81\x42\n\x83\x8D\x81[\x83h\x82\xF0\x92\x86\x8E~\x82\xB5\x82\xDC\x82\xB7\x81\x42");
  EXPECT_EQ(errors.reports[0].location, "");
  EXPECT_EQ(errors.reports[0].detail, "");
  EXPECT_EQ(errors.exits, std::vector<int>{1});
}

TEST(ScrambleDeathTest, FailedVerifyEndsTheProcessWithCode1) {
  std::vector<uint8_t> image = Bytes({1, 2, 3});
  uint8_t slots[3] = {0, 0, 0};
  EXPECT_EXIT(ScrambleDataBuffer("f.dat", image, 0, 3, 0, nullptr, kScrambleVerify, slots),
              ::testing::ExitedWithCode(1), "");
}

TEST(Scramble, RangeIsClippedToTheImage) {
  std::vector<uint8_t> image = Bytes({0, 0});
  const uint8_t keys[3] = {200, 0, 0};
  EXPECT_TRUE(ScrambleDataBuffer("x", image, -5, 1000, 1, keys, kScramblePassOnly, nullptr));
  EXPECT_EQ(ComputeCheckByte(image, 1, 1000), image[1]);
}

TEST(Scramble, NewKeysAreNeverAllZeroOnTheFirstDraw) {
  CrtSeed(1);
  uint8_t keys[3];
  DrawScrambleKeys(keys);
  // Worked out by hand: seed 1 gives values 41, 18467, 6334 -> (r & 0xFF0) >> 4.
  EXPECT_EQ(keys[0], 2);
  EXPECT_EQ(keys[1], 130);
  EXPECT_EQ(keys[2], 139);
}

// The keyed header read from a header laid out by hand: keys at 0, 3 and 9, check slots at 2, 6 and 8,
// everything behind the header unscrambled, the header itself left alone.
TEST(KeyedHeader, ReadsKeysAndCheckSlotsAndUnscramblesBehindTheHeader) {
  for (int headerSize : {10, 20}) {
    std::vector<uint8_t> data = Bytes({0x8F, 0x01, 0x00, 0x00, 0x00, 0x42, 0x8F});
    std::vector<uint8_t> image(static_cast<size_t>(headerSize), 0xEE);
    image[0] = 0x11, image[3] = 0x22, image[9] = 0x33;
    image[2] = ComputeCheckByte(data, 0, static_cast<int64_t>(data.size()));
    image[6] = 0x66, image[8] = 0x88;
    const std::vector<uint8_t> header = image;
    image.insert(image.end(), data.begin(), data.end());
    image.push_back(0x55);  // behind the last field: not covered by the check
    const uint8_t keys[3] = {0x11, 0x22, 0x33};
    ScrambleDataBuffer("x", image, headerSize, static_cast<int64_t>(image.size()), 3, keys, kScramblePassOnly, nullptr);

    std::optional<KeyedHeader> keyed = UnscrambleKeyedDataFile("x", image, headerSize);
    ASSERT_TRUE(keyed.has_value()) << headerSize;
    EXPECT_EQ(keyed->size, headerSize);
    EXPECT_EQ(std::vector<uint8_t>(keyed->keys, keyed->keys + 3), Bytes({0x11, 0x22, 0x33}));
    EXPECT_EQ(std::vector<uint8_t>(keyed->checks, keyed->checks + 3), Bytes({header[2], 0x66, 0x88}));
    EXPECT_FALSE(keyed->Plain());
    EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + headerSize), header);
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + headerSize, image.end() - 1), data);
    EXPECT_EQ(image.back(), 0x55);

    // The check covers the bytes up to the end given, not the ones behind it.
    ErrorRecorder errors;
    const int64_t end = headerSize + static_cast<int64_t>(data.size());
    EXPECT_TRUE(VerifyKeyedDataFile("x", image, *keyed, end));
    image.back() ^= 0x10;
    EXPECT_TRUE(VerifyKeyedDataFile("x", image, *keyed, end));
    EXPECT_TRUE(errors.exits.empty());
    image[static_cast<size_t>(headerSize) + 2] ^= 0x01;
    EXPECT_FALSE(VerifyKeyedDataFile("x", image, *keyed, end));
    EXPECT_EQ(errors.exits, std::vector<int>{1});
  }
}

TEST(KeyedHeader, ShortImagesAndPlainFiles) {
  std::vector<uint8_t> image(19, 0x05);
  const std::vector<uint8_t> before = image;
  EXPECT_FALSE(UnscrambleKeyedDataFile("x", image, 20).has_value());
  EXPECT_FALSE(UnscrambleKeyedDataFile("x", image, 9).has_value());
  EXPECT_EQ(image, before);

  // Keys 0, 0, 0: nothing is unscrambled and the check slot is not looked at.
  image[0] = image[3] = image[9] = 0;
  image[2] = 0xFF;
  std::vector<uint8_t> plain = image;
  std::optional<KeyedHeader> keyed = UnscrambleKeyedDataFile("x", image, 10);
  ASSERT_TRUE(keyed.has_value());
  EXPECT_TRUE(keyed->Plain());
  EXPECT_EQ(image, plain);
  ErrorRecorder errors;
  EXPECT_TRUE(VerifyKeyedDataFile("x", image, *keyed, static_cast<int64_t>(image.size())));
  EXPECT_TRUE(errors.reports.empty());
}

// What the writers' last step stores, the readers' first step takes back, for both header sizes.
TEST(KeyedHeader, ReadsWhatTheWritersStore) {
  for (int headerSize : {10, 20}) {
    const std::vector<uint8_t> data = Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    std::vector<uint8_t> image(static_cast<size_t>(headerSize), 0);
    image.insert(image.end(), data.begin(), data.end());
    FinishKeyedDataFile(image, headerSize, "x", DataFileScramble{false, 4321});
    ASSERT_NE(std::vector<uint8_t>(image.begin() + headerSize, image.end()), data);
    std::optional<KeyedHeader> keyed = UnscrambleKeyedDataFile("x", image, headerSize);
    ASSERT_TRUE(keyed.has_value());
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + headerSize, image.end()), data) << headerSize;
    ErrorRecorder errors;
    EXPECT_TRUE(VerifyKeyedDataFile("x", image, *keyed, static_cast<int64_t>(image.size())));
    EXPECT_TRUE(errors.exits.empty());
  }
}

}  // namespace
