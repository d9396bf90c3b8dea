/*
 * Finishes a data-file image that a writer built behind a zeroed header. It fills the header with
 * generator noise, scrambles the body and stores the key and check bytes at fixed header slots.
 * WriteHostFile then saves the bytes to disk.
 */
#include "writers/keyed_data_file.h"

#include <ctime>
#include <fstream>

#include "data/scramble.h"
#include "platform/services.h"

void FinishKeyedDataFile(std::vector<uint8_t>& image, int headerSize, const std::string& name,
                         const DataFileScramble& scramble) {
  // Images shorter than their header, and headers below the minimum size, are left as they are.
  if (image.size() < static_cast<size_t>(headerSize) || headerSize < kKeyedHeaderMinSize) return;
  CrtSeed(scramble.seed ? *scramble.seed : static_cast<uint32_t>(std::time(nullptr)));
  uint8_t keys[3] = {0, 0, 0};
  // Keys are drawn even for plain files, so the header noise that follows starts at the same point
  // in the generator sequence.
  DrawScrambleKeys(keys);
  if (scramble.plain) keys[0] = keys[1] = keys[2] = 0;
  for (int i = 0; i < headerSize; ++i) image[static_cast<size_t>(i)] = static_cast<uint8_t>((CrtRand() >> 8) & 0xFF);
  uint8_t checks[3] = {0, 0, 0};
  ScrambleDataBuffer(name, image, headerSize, static_cast<int64_t>(image.size()), 3, keys, kScrambleWrite, checks);
  for (int i = 0; i < 3; ++i) {
    // Written after both the noise loop and the scramble, so neither one overwrites them.
    image[kKeyedHeaderKeyPositions[i]] = keys[i];
    image[kKeyedHeaderCheckPositions[i]] = checks[i];
  }
}

bool WriteHostFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::error_code error;
  // Folder errors are ignored here; a folder that cannot be made shows up as the open failing
  // below.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}
