/*
 * Scrambles and unscrambles data-file images with C runtime generator streams, and computes the
 * additive check byte over a clipped byte range. ScrambleDataBuffer clips the range, may store the
 * check byte of the plain data, runs one Pass per key and may compare the check byte afterwards.
 * The keyed-file helpers wrap it: UnscrambleKeyedDataFile runs the passes behind the header, and
 * VerifyKeyedDataFile later runs a call with no pass that only checks the bytes the reader
 * consumed. Every pass reseeds the process-wide generator, so callers drawing from it see its
 * state changed.
 */
#include "data/scramble.h"

#include <algorithm>

#include "common/error_report.h"
#include "data/data_messages.h"
#include "platform/services.h"

namespace {

struct Range {
  int64_t start;
  int64_t end;
};

// Clamps end to [0, size] first and then start to [0, end], so a range never runs backwards: with
// size 10, start 12 and end 20 it becomes [10, 10), which is empty.
Range Clip(size_t size, int64_t start, int64_t end) {
  int64_t limit = static_cast<int64_t>(size);
  end = std::clamp<int64_t>(end, 0, limit);
  start = std::clamp<int64_t>(start, 0, end);
  return {start, end};
}

// One pass: seed the generator with the key and XOR every step-th byte from start with the next value.
// The generator is stepped in a local copy of its state, four draws apart in four lanes so that the steps
// do not wait on each other; the shared generator is left exactly where drawing through it would leave it.
constexpr uint32_t kMul = 214013u;
constexpr uint32_t kAdd = 2531011u;

// Takes the generator's 15-bit output and keeps its bits 12 to 14, so each mask lies in 0 to 7.
inline uint8_t Mask(uint32_t state) { return static_cast<uint8_t>((((state >> 16) & 0x7FFF) & 0xFF000) >> 12); }

void Pass(std::span<uint8_t> image, Range range, uint8_t key, int64_t step) {
  uint32_t state = key;
  uint8_t* bytes = image.data();
  int64_t i = range.start;
  // Steps of four draws: s(n + 4) = s(n) * m4 + a4.
  constexpr uint32_t m2 = kMul * kMul, a2 = kAdd * kMul + kAdd;
  // Each pair extends the previous one by one more draw: applying s * kMul + kAdd to s * m2 + a2
  // gives s * m3 + (a2 * kMul + kAdd), and unsigned wraparound keeps this equal to drawing step by
  // step modulo 2^32.
  constexpr uint32_t m3 = m2 * kMul, a3 = a2 * kMul + kAdd;
  constexpr uint32_t m4 = m3 * kMul, a4 = a3 * kMul + kAdd;
  if (range.end - range.start >= 4 * step) {
    uint32_t s1 = state * kMul + kAdd;
    uint32_t s2 = state * m2 + a2;
    uint32_t s3 = state * m3 + a3;
    uint32_t s4 = state * m4 + a4;
    // The loop runs only while the fourth byte of the group is still inside the range; the tail
    // loop below handles the leftover bytes.
    for (; i + 3 * step < range.end; i += 4 * step) {
      bytes[i] ^= Mask(s1);
      bytes[i + step] ^= Mask(s2);
      bytes[i + 2 * step] ^= Mask(s3);
      bytes[i + 3 * step] ^= Mask(s4);
      // The tail loop and CrtSetState go on from the last of the four draws.
      state = s4;
      s1 = s1 * m4 + a4;
      s2 = s2 * m4 + a4;
      s3 = s3 * m4 + a4;
      s4 = s4 * m4 + a4;
    }
  }
  for (; i < range.end; i += step) {
    state = state * kMul + kAdd;
    bytes[i] ^= Mask(state);
  }
  CrtSetState(state);
}

}  // namespace

// The sum wraps modulo 256: bytes 200 and 100 give 300, stored as 44.
uint8_t ComputeCheckByte(std::span<const uint8_t> image, int64_t start, int64_t end) {
  Range range = Clip(image.size(), start, end);
  uint32_t sum = 0;
  for (int64_t i = range.start; i < range.end; ++i) sum += image[static_cast<size_t>(i)];
  return static_cast<uint8_t>(sum);
}

bool ScrambleDataBuffer(const std::string& fileName, std::span<uint8_t> image, int64_t start, int64_t end,
                        int keyCount, const uint8_t* keys, int mode, uint8_t* checkSlots) {
  // Limited to three passes, because kSteps has three entries.
  keyCount = std::clamp(keyCount, 0, 3);
  if (keyCount > 0) {
    bool allZero = true;
    for (int i = 0; i < keyCount; ++i) allZero = allZero && keys[i] == 0;
    // A plain file returns here before the check slots are written, so a write of a plain file
    // leaves them as they were.
    if (allZero) return true;
  }
  Range range = Clip(image.size(), start, end);
  // Computed before the passes, so the slot holds the check byte of the plain data.
  if (mode < 0 && checkSlots) {
    checkSlots[0] = ComputeCheckByte(image, range.start, range.end);
    checkSlots[1] = 0;
    checkSlots[2] = 0;
  }
  static constexpr int64_t kSteps[3] = {1, 2, 5};
  for (int i = 0; i < keyCount; ++i) Pass(image, range, keys[i], kSteps[i]);
  // Checked after the passes, so when reading, the sum is taken over unscrambled data and can
  // equal the slot that was written.
  if (mode > 0) {
    uint8_t check = ComputeCheckByte(image, range.start, range.end);
    // A null checkSlots counts as a mismatch.
    if (!checkSlots || check != checkSlots[0]) {
      ReportError(FormatText(kScrambleTamperedFormat, fileName.c_str()), "", "");
      ExitForError(1);
      return false;
    }
  }
  return true;
}

void DrawScrambleKeys(uint8_t keys[3]) {
  for (int round = 0; round < 2; ++round) {
    // Each key is bits 4 to 11 of a draw. If both rounds give three zero keys, they stay zero and
    // the file is stored plain.
    for (int i = 0; i < 3; ++i) keys[i] = static_cast<uint8_t>((CrtRand() & 0xFF0) >> 4);
    if (keys[0] != 0 || keys[1] != 0 || keys[2] != 0) return;
  }
}

std::optional<KeyedHeader> UnscrambleKeyedDataFile(const std::string& fileName, std::span<uint8_t> image,
                                                   int headerSize) {
  // The minimum size keeps key position 9 inside the image.
  if (headerSize < kKeyedHeaderMinSize || image.size() < static_cast<size_t>(headerSize)) return std::nullopt;
  KeyedHeader header;
  header.size = headerSize;
  for (int i = 0; i < 3; ++i) {
    header.keys[i] = image[kKeyedHeaderKeyPositions[i]];
    header.checks[i] = image[kKeyedHeaderCheckPositions[i]];
  }
  // The result is not used: pass-only mode with no check slots cannot fail.
  ScrambleDataBuffer(fileName, image, header.size, static_cast<int64_t>(image.size()), 3, header.keys,
                     kScramblePassOnly, nullptr);
  return header;
}

bool VerifyKeyedDataFile(const std::string& fileName, std::span<uint8_t> image, const KeyedHeader& header,
                         int64_t end) {
  if (header.Plain()) return true;
  uint8_t checks[3] = {header.checks[0], header.checks[1], header.checks[2]};
  // With keyCount 0 no pass runs, so this sums the image that was unscrambled earlier over [size,
  // end) and compares the sum with the first check slot.
  return ScrambleDataBuffer(fileName, image, header.size, end, 0, nullptr, kScrambleVerify, checks);
}
