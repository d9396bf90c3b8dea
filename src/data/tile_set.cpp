/*
 * Reads the tile-set file into TileSetList. First the data behind a 10-byte keyed header is
 * unscrambled. Then the version byte selects the flag width, a count of sets is read, each TileSet
 * is read through the shared DataFileCursor, an end marker is expected, and finally the check byte
 * is verified over the bytes consumed. LoadImage must set TileSetFlagWidth before any
 * TileSet::Read, because Read takes the entry width from it. The cursor is cleared on every path
 * after it is set.
 */
#include "data/tile_set.h"

#include <utility>

#include "data/byte_cursor.h"
#include "data/map_file.h"
#include "data/record_messages.h"
#include "data/scramble.h"
#include "platform/files.h"
#include "platform/services.h"

// Set by each tile-set file load that gets past the version byte; it keeps that value afterwards.
int32_t TileSetFlagWidth = 1;

namespace {

constexpr int kHeaderSize = 10;
// Name, eight file names, check byte, tag count, spare byte, flag count.
constexpr int64_t kMinTileSetBytes = 9 * 5 + 1 + 4 + 1 + 4;

}  // namespace

bool TileSet::Read() {
  ByteCursor& cursor = DataFileCursor;
  if (!cursor.ReadString32(name)) return false;
  for (std::string& fileName : fileNames) {
    if (!cursor.ReadString32(fileName)) return false;
  }
  uint8_t check = 0;
  if (!cursor.ReadU8(check)) return false;
  // A wrong byte only shows a message; reading goes on.
  if (check != TileSetRecordCheckByte) ShowMessageBox(kTileSetRecordFailed, "", MB_KIND_OK);

  int32_t count = 0;
  if (!cursor.ReadCount(count, 1)) return false;
  tags.assign(static_cast<size_t>(count), 0);
  // Skips the spare byte that follows the tags.
  if (!cursor.ReadBytes(tags.data(), count) || !cursor.Skip(1)) return false;

  const bool byteFlags = TileSetFlagWidth == 1;
  // The count's element size follows the entry width: 1 byte, or 4 for int32 flags.
  if (!cursor.ReadCount(count, byteFlags ? 1 : 4)) return false;
  flags.assign(static_cast<size_t>(count), 0);
  for (int32_t& flag : flags) {
    if (byteFlags) {
      uint8_t value = 0;
      if (!cursor.ReadU8(value)) return false;
      flag = value;
    } else if (!cursor.ReadI32(flag)) {
      return false;
    }
  }
  return true;
}

bool TileSetList::Load(const std::string& name) { return LoadFile(std::string(ReaderDataFolder) + name, name); }

bool TileSetList::LoadFile(const std::string& path, const std::string& name) {
  std::optional<std::vector<uint8_t>> file = ReadWholeDataFile(path);
  if (!file) return false;
  return LoadImage(std::move(*file), name);
}

bool TileSetList::LoadImage(std::span<const uint8_t> bytes, const std::string& name) {
  // The bytes are copied, because reading unscrambles the image in place.
  return LoadImage(std::vector<uint8_t>(bytes.begin(), bytes.end()), name);
}

bool TileSetList::LoadImage(std::vector<uint8_t>&& image, const std::string& name) {
  auto showDamaged = [] {
    ShowMessageBox(kTileSetFileFailed, kFileReadErrorCaption, MB_KIND_OK_CANCEL);
    return false;
  };
  std::optional<KeyedHeader> keyed = UnscrambleKeyedDataFile(name, image, kHeaderSize);
  if (!keyed) return showDamaged();

  ByteCursor& cursor = DataFileCursor;
  cursor.SetImage(image);
  cursor.Seek(kHeaderSize);
  uint8_t version = 0;
  if (!cursor.ReadU8(version)) {
    cursor.Clear();
    return showDamaged();
  }
  // An unknown version returns false with no message box and no check.
  if (version != TileSetByteFlagsVersion && version != TileSetWordFlagsVersion) {
    cursor.Clear();
    return false;
  }
  // Must come before the set reads below, which take the width from it.
  TileSetFlagWidth = version == TileSetByteFlagsVersion ? 1 : 2;
  int32_t count = 0;
  bool ok = cursor.ReadCount(count, kMinTileSetBytes);
  if (ok) {
    sets.resize(static_cast<size_t>(count));
    for (TileSet& set : sets) {
      ok = set.Read();
      if (!ok) break;
    }
  }
  uint8_t marker = 0;
  ok = ok && cursor.ReadU8(marker) && marker == TileSetFileEndMarker;
  // Taken before Clear, so the check covers everything from the header's end through the end
  // marker.
  int32_t end = cursor.Offset();
  cursor.Clear();
  if (!ok) return showDamaged();
  return VerifyKeyedDataFile(name, image, *keyed, end);
}
