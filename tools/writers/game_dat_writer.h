#pragma once
// Writes Game.dat: the settings record's cells, strings and 16-bit list, with the archive key string
// spread over the two position tables, scrambled behind the 10-byte header.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data/game_settings.h"

struct GameDatWriteOptions {
  // Seeds the C runtime generator for the key bytes, the header noise and the tables.
  uint32_t seed = 1;
  // false: key bytes 0, 0, 0 (a plain file).
  bool scramble = true;
};

// The file image: cells and strings as the record holds them (string 2 is written empty: the key string
// travels only through the tables), then E, k, the 16-bit list, A and B, the key bytes, table A, table B
// and the end byte 0xC2. Empty when the key bytes would lie beyond position 65535.
std::vector<uint8_t> BuildGameDat(const GameSettingsRecord& settings, const GameDatWriteOptions& options = {});
// Writes the image to a host path; false when it cannot.
bool WriteGameDat(const std::filesystem::path& hostPath, const GameSettingsRecord& settings,
                  const GameDatWriteOptions& options = {});
