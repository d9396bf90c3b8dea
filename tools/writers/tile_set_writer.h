#pragma once
// Writes TileSetData.dat.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "data/tile_set.h"
#include "writers/keyed_data_file.h"

// The file image: the 10-byte header, the version byte (TileSetByteFlagsVersion: one byte per tile
// flag; TileSetWordFlagsVersion: int32 per flag), the number of tile sets, every tile set (name, eight
// file names, the check byte 0xFF, the tags with their count, a spare byte 0, the flags with their
// count) and the end marker 0xCF. Nothing for another version, or when a flag does not fit one byte in
// the byte version.
std::optional<std::vector<uint8_t>> BuildTileSetFile(const TileSetList& list,
                                                     uint8_t version = TileSetWordFlagsVersion,
                                                     const DataFileScramble& scramble = {});
bool WriteTileSetFile(const std::filesystem::path& path, const TileSetList& list,
                      uint8_t version = TileSetWordFlagsVersion, const DataFileScramble& scramble = {});
