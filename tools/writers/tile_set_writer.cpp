/*
 * Serializes a TileSetList into a keyed data file through the shared DataFileCursor: a version
 * byte, the set count, each set's record and an end marker. These sit behind a header that
 * FinishKeyedDataFile fills before scrambling the rest. The version decides whether flags are
 * stored as bytes or as int32 values.
 */
#include "writers/tile_set_writer.h"

#include "data/byte_cursor.h"

namespace {

constexpr int kHeaderSize = 10;

bool WriteTileSet(ByteCursor& cursor, const TileSet& set, bool byteFlags) {
  // The name and file names carry no count; tags and flags are counted, with a zero byte between
  // them.
  bool ok = cursor.WriteString32(set.name);
  for (const std::string& fileName : set.fileNames) ok = ok && cursor.WriteString32(fileName);
  ok = ok && cursor.WriteU8(TileSetRecordCheckByte) && cursor.WriteI32(static_cast<int32_t>(set.tags.size())) &&
       cursor.WriteBytes(set.tags.data(), static_cast<int64_t>(set.tags.size())) && cursor.WriteU8(0) &&
       cursor.WriteI32(static_cast<int32_t>(set.flags.size()));
  for (int32_t flag : set.flags) {
    if (byteFlags) {
      // In the byte-flag version, a flag outside 0 to 255, such as 300 or -1, fails the whole file
      // rather than being truncated.
      ok = ok && flag >= 0 && flag <= 255 && cursor.WriteU8(static_cast<uint8_t>(flag));
    } else {
      ok = ok && cursor.WriteI32(flag);
    }
  }
  return ok;
}

}  // namespace

std::optional<std::vector<uint8_t>> BuildTileSetFile(const TileSetList& list, uint8_t version,
                                                     const DataFileScramble& scramble) {
  // Only the two known versions are accepted, and any other gives nothing.
  if (version != TileSetByteFlagsVersion && version != TileSetWordFlagsVersion) return std::nullopt;
  std::vector<uint8_t> image(kHeaderSize, 0);
  ByteCursor& cursor = DataFileCursor;
  cursor.SetBuffer(&image);
  bool ok = cursor.Seek(kHeaderSize) && cursor.WriteU8(version) &&
            cursor.WriteI32(static_cast<int32_t>(list.sets.size()));
  for (const TileSet& set : list.sets) ok = ok && WriteTileSet(cursor, set, version == TileSetByteFlagsVersion);
  // The cursor's Overrun state is checked as well before the image is accepted.
  ok = ok && cursor.WriteU8(TileSetFileEndMarker) && !cursor.Overrun();
  // Cleared on both paths, so the shared cursor does not keep pointing at the local image.
  cursor.Clear();
  if (!ok) return std::nullopt;
  FinishKeyedDataFile(image, kHeaderSize, "TileSetData.dat", scramble);
  return image;
}

bool WriteTileSetFile(const std::filesystem::path& path, const TileSetList& list, uint8_t version,
                      const DataFileScramble& scramble) {
  std::optional<std::vector<uint8_t>> image = BuildTileSetFile(list, version, scramble);
  // A failed build and a failed save both give false, with no reason.
  return image && WriteHostFile(path, *image);
}
