#pragma once
// The data-file scramble and its check byte.
//
// The data files and the saves are stored XOR-ed with streams of the C runtime's generator, seeded by up
// to three key bytes kept in each file's header. The same call scrambles and unscrambles. A one-byte
// additive check of the plain data, kept in the header too, lets a reader notice an altered or damaged
// file.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Modes of ScrambleDataBuffer (callers pass these three values).
inline constexpr int kScrambleWrite = -3;   // compute the check byte of the plain range, then scramble
inline constexpr int kScramblePassOnly = 0; // scramble or unscramble only
inline constexpr int kScrambleVerify = 3;   // after the passes, compare the check byte

// Processes bytes [start, end) of image (the range is clipped to the image).
//  keyCount 0 to 3 key bytes from `keys`, in pass order; 0 runs no pass (the verify-only call).
//  With keyCount above 0 and all those key bytes 0, nothing happens at all (a plain file).
//  mode < 0: checkSlots[0] = check byte of the plain range, checkSlots[1] = checkSlots[2] = 0, then the passes.
//  mode > 0: after the passes, the check byte is compared with checkSlots[0]; on a mismatch the failure is
//            reported with fileName in the message and the process ends (ExitForError(1)); when an
//            installed exit handler returns, the result is false.
// Each pass seeds the process-wide C runtime generator with its key and draws one value per visited byte
// (the shared generator is left where those draws leave it).
bool ScrambleDataBuffer(const std::string& fileName, std::span<uint8_t> image, int64_t start, int64_t end,
                        int keyCount, const uint8_t* keys, int mode, uint8_t* checkSlots);

// The check byte: the sum of the bytes of [start, end) modulo 256 (the range clipped to the image).
uint8_t ComputeCheckByte(std::span<const uint8_t> image, int64_t start, int64_t end);

// Three key bytes for a new file from the C runtime generator as it stands: each (r & 0xFF0) >> 4; when
// all three come out 0 they are drawn once more.
void DrawScrambleKeys(uint8_t keys[3]);

// The keyed header of the database files, CommonEvent.dat, the map files, TileSetData.dat and the saves: the key bytes
// at 0, 3 and 9 (in pass order) and the check slots at 2, 6 and 8; the rest of the header carries nothing.
inline constexpr int kKeyedHeaderKeyPositions[3] = {0, 3, 9};
inline constexpr int kKeyedHeaderCheckPositions[3] = {2, 6, 8};
inline constexpr int kKeyedHeaderMinSize = 10;

struct KeyedHeader {
  int64_t size = 0;  // the header's bytes; the data follows them
  uint8_t keys[3] = {0, 0, 0};
  uint8_t checks[3] = {0, 0, 0};

  bool Plain() const { return keys[0] == 0 && keys[1] == 0 && keys[2] == 0; }
};

// The first step of every keyed-file reader: takes the key bytes and check slots from the header and
// unscrambles everything behind it. Empty (the image untouched) when the image is shorter than the header
// or headerSize is below kKeyedHeaderMinSize.
std::optional<KeyedHeader> UnscrambleKeyedDataFile(const std::string& fileName, std::span<uint8_t> image,
                                                   int headerSize);

// The last step: for a scrambled file, verifies the check byte over the bytes the reader consumed, from the
// end of the header to end (ScrambleDataBuffer's verify: a mismatch is reported with fileName and ends the
// process, false when an installed exit handler returns). A plain file is not checked: true.
bool VerifyKeyedDataFile(const std::string& fileName, std::span<uint8_t> image, const KeyedHeader& header,
                         int64_t end);
