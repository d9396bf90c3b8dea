#pragma once
// Tile sets: the tile image, the autotile images and every tile's tag byte and flags, read from
// "BasicData\TileSetData.dat".
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Version bytes of TileSetData.dat: tile flags stored as one byte each, or as int32.
constexpr uint8_t TileSetByteFlagsVersion = 0xCF;
constexpr uint8_t TileSetWordFlagsVersion = 0xD0;
// The end marker, the same for both versions.
constexpr uint8_t TileSetFileEndMarker = 0xCF;
// The byte that follows the file names of a tile set.
constexpr uint8_t TileSetRecordCheckByte = 0xFF;

struct TileSet {
  std::string name;
  // 0: the tile image; 1 to 7: the autotile images.
  std::array<std::string, 8> fileNames;
  std::vector<uint8_t> tags{0, 1, 2, 3, 4, 5, 6, 7};
  std::vector<int32_t> flags = std::vector<int32_t>(8);

  // Reads one tile set from DataFileCursor with the entry width of TileSetFlagWidth. A wrong check
  // byte is reported and reading goes on; false only when a count is negative or the data ends
  // before the record does.
  bool Read();
  bool operator==(const TileSet&) const = default;
};

struct TileSetList {
  std::vector<TileSet> sets = std::vector<TileSet>(1);

  // Reads DataFolder + name. False when the file is missing or its version byte is unknown (no
  // message), or when it is damaged (after a message box).
  bool Load(const std::string& name);
  // Reads a tile-set file at a game path.
  bool LoadFile(const std::string& path, const std::string& name);
  // The same over a file image already in memory.
  bool LoadImage(std::span<const uint8_t> image, const std::string& name);
  // The same over an image that the reader may change (it is unscrambled in place).
  bool LoadImage(std::vector<uint8_t>&& image, const std::string& name);

  bool operator==(const TileSetList&) const = default;
};

// Width of a tile-flag entry in the file read last: 1 (one byte) or 2 (int32).
extern int32_t TileSetFlagWidth;
