/*
 * Builds the Game.dat image in memory: header noise, the settings cells and strings, a block of
 * sizes and offsets, the key string and two tables of 16-bit values, then a scramble of everything
 * after the header. All randomness comes from the C runtime generator, seeded once, so the draw
 * order (key bytes, header noise, table values) fixes the output for a given seed. WriteGameDat
 * only saves that image.
 */
#include "writers/game_dat_writer.h"

#include <fstream>

#include "data/byte_cursor.h"
#include "data/scramble.h"
#include "platform/services.h"

std::vector<uint8_t> BuildGameDat(const GameSettingsRecord& settings, const GameDatWriteOptions& options) {
  constexpr int kHeader = GameSettingsRecord::kHeaderSize;
  CrtSeed(options.seed);
  uint8_t keys[3] = {0, 0, 0};
  if (options.scramble) DrawScrambleKeys(keys);

  std::vector<uint8_t> image;
  ByteCursor out(&image);
  // Noise bytes; three of them are replaced by the key bytes at the end.
  for (int i = 0; i < kHeader; ++i) out.WriteU8(static_cast<uint8_t>((CrtRand() >> 8) & 0xFF));

  out.WriteI32(static_cast<int32_t>(settings.cells.size()));
  for (int8_t cell : settings.cells) out.WriteI8(cell);
  out.WriteI32(static_cast<int32_t>(settings.strings.size()));
  for (size_t i = 0; i < settings.strings.size(); ++i) out.WriteString32(i == 2 ? std::string() : settings.strings[i]);

  // String 2 is stored blank above and travels only as the key block.
  const std::string& key = settings.strings.size() > 2 ? settings.strings[2] : std::string();
  const int32_t k = static_cast<int32_t>(key.size());
  // Everything after the fields has a known size: E, k, c + list, A, B.
  const int64_t keyBytes = out.Offset() + 4 + 4 + 4 + 2 * static_cast<int64_t>(settings.words.size()) + 4 + 4;
  // Gives an empty image when keyBytes + k passes 65536, so every key byte position fits in 16
  // bits.
  if (keyBytes + k > 65536) return {};
  const int64_t tableA = keyBytes + k;
  const int64_t tableB = tableA + 2 * static_cast<int64_t>(k);
  // Continuing with k = 5: A = 79, B = 89 and E = 99, which is where the end byte lands.
  const int64_t endPosition = tableB + 2 * static_cast<int64_t>(k);

  out.WriteI32(static_cast<int32_t>(endPosition));
  out.WriteI32(k);
  out.WriteI32(static_cast<int32_t>(settings.words.size()));
  for (uint16_t w : settings.words) out.WriteU16(w);
  out.WriteI32(static_cast<int32_t>(tableA));
  out.WriteI32(static_cast<int32_t>(tableB));
  out.WriteBytes(key.data(), k);
  std::vector<uint16_t> second(k);
  for (int32_t i = 0; i < k; ++i) {
    uint16_t first = static_cast<uint16_t>(CrtRand() * 2 + (CrtRand() & 1));
    // Each pair sums, modulo 65536, to the position of key byte i. With keyBytes 74, i 0 and first
    // 30000, second is 35610, and 30000 + 35610 = 65610, which wraps to 74.
    second[i] = static_cast<uint16_t>(keyBytes + i - first);
    out.WriteU16(first);
  }
  for (uint16_t s : second) out.WriteU16(s);
  out.WriteU8(GameSettingsRecord::kEndByte);

  // The key bytes go in after the noise loop so it cannot overwrite them, and the scramble starts
  // at kHeader, past them.
  image[0] = keys[0];
  image[8] = keys[1];
  image[6] = keys[2];
  ScrambleDataBuffer("Game.dat", image, kHeader, static_cast<int64_t>(image.size()), 3, keys, kScramblePassOnly,
                     nullptr);
  return image;
}

bool WriteGameDat(const std::filesystem::path& hostPath, const GameSettingsRecord& settings,
                  const GameDatWriteOptions& options) {
  std::vector<uint8_t> image = BuildGameDat(settings, options);
  // An empty image means the key block would lie past 16-bit reach, and no file is created then.
  if (image.empty()) return false;
  std::ofstream file(hostPath, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  return static_cast<bool>(file);
}
