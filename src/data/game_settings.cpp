/*
 * Builds the default game settings record and fills it from a Game.dat image. ReadImage
 * unscrambles everything behind the header in place, then reads the cells, the strings, the end
 * position, the key length, the 16-bit list and the two table positions in order. It rebuilds the
 * archive key from the tables, checks the end byte, and then forces cells 3 and 4. LoadGameDat
 * reads the file and turns each result into a message box and a return value.
 */
#include "data/game_settings.h"

#include "data/byte_cursor.h"
#include "data/data_messages.h"
#include "data/scramble.h"
#include "platform/files.h"
#include "platform/services.h"

// The record starts with 15 zeroed cells, one zeroed word and 8 empty strings, and SetDefaults
// then fills in the defaults.
GameSettingsRecord::GameSettingsRecord() : cells(kCellCount, 0), words(1, 0), strings(kStringCount) { SetDefaults(); }

void GameSettingsRecord::SetDefaults() {
  static constexpr struct {
    int cell;
    int8_t value;
  } kDefaults[] = {{0, 32}, {1, 8}, {2, 8}, {3, 1}, {5, 1}, {6, 0}, {7, 3},
                   {8, 0},  {9, 0}, {10, 0}, {11, 6}, {12, 6}, {14, 0}};
  for (const auto& d : kDefaults) cells[d.cell] = d.value;
  strings[0] = kDefaultGameTitle;
  strings[1] = "0000-0000";
  strings[2] = "";
}

GameSettingsRecord::ReadResult GameSettingsRecord::ReadImage(std::span<uint8_t> image) {
  if (image.size() < static_cast<size_t>(kHeaderSize)) return ReadResult::Damaged;
  // The three key bytes are taken from header offsets 0, 8 and 6, in that pass order. Only the
  // bytes from kHeaderSize to the end are unscrambled.
  const uint8_t keys[3] = {image[0], image[8], image[6]};
  ScrambleDataBuffer("Game.dat", image, kHeaderSize, static_cast<int64_t>(image.size()), 3, keys, kScramblePassOnly,
                     nullptr);

  ByteCursor cursor(image);
  if (!cursor.Seek(kHeaderSize)) return ReadResult::Damaged;

  int32_t n;
  if (!cursor.ReadCount(n, 1)) return ReadResult::Damaged;
  // The lists only grow: a file with n = 10 leaves cells 10 to 14 as SetDefaults set them.
  if (cells.size() < static_cast<size_t>(n)) cells.resize(n, 0);
  for (int32_t i = 0; i < n; ++i) {
    if (!cursor.ReadI8(cells[i])) return ReadResult::Damaged;
  }

  int32_t m;
  if (!cursor.ReadCount(m, 5)) return ReadResult::Damaged;
  if (strings.size() < static_cast<size_t>(m)) strings.resize(m);
  for (int32_t i = 0; i < m; ++i) {
    if (!cursor.ReadString32(strings[i])) return ReadResult::Damaged;
  }

  int32_t endPosition, keyLength;
  if (!cursor.ReadI32(endPosition) || !cursor.ReadI32(keyLength)) return ReadResult::Damaged;

  int32_t c;
  if (!cursor.ReadCount(c, 2)) return ReadResult::Damaged;
  if (words.size() < static_cast<size_t>(c)) words.resize(c, 0);
  for (int32_t i = 0; i < c; ++i) {
    if (!cursor.ReadU16(words[i])) return ReadResult::Damaged;
  }

  int32_t tableA, tableB;
  if (!cursor.ReadI32(tableA) || !cursor.ReadI32(tableB)) return ReadResult::Damaged;

  // The two key tables, each k uint16 at its position inside the file.
  if (keyLength < 0) return ReadResult::Damaged;
  std::vector<uint16_t> first, second;
  for (auto [position, table] : {std::pair{tableA, &first}, std::pair{tableB, &second}}) {
    // Each table is read at an absolute position, and keyLength * 2 bytes must remain from there.
    if (!cursor.Seek(position) || !cursor.CheckCount(keyLength, 2)) return ReadResult::Damaged;
    table->resize(keyLength);
    for (int32_t i = 0; i < keyLength; ++i) {
      if (!cursor.ReadU16((*table)[i])) return ReadResult::Damaged;
    }
  }
  std::string key(keyLength, '\0');
  for (int32_t i = 0; i < keyLength; ++i) {
    // The sum wraps to 16 bits, so 0xFFF0 + 0x0020 gives 0x0010. A position at or past the end of
    // the image counts as damage.
    size_t p = static_cast<uint16_t>(first[i] + second[i]);
    if (p >= image.size()) return ReadResult::Damaged;
    key[i] = static_cast<char>(image[p]);
  }
  // The rebuilt key always replaces string 2, whatever the string list held there.
  strings[2] = std::move(key);

  if (endPosition < 0 || static_cast<size_t>(endPosition) >= image.size()) return ReadResult::Damaged;
  ReadResult result = image[endPosition] == kEndByte ? ReadResult::Ok : ReadResult::WrongEndByte;

  // Cell 3 is set to 1 whatever the file holds.
  cells[3] = 1;
  // The frame rate divides 60 into ticks per frame: a file without a usable rate runs at 60.
  if (cells[4] <= 0 || cells[4] > 60) cells[4] = 60;
  return result;
}

bool GameSettingsRecord::LoadGameDat(const std::string& path) {
  std::optional<std::vector<uint8_t>> file = ReadWholeDataFile(path);
  if (!file) {
    ShowMessageBox(FormatText(kGameDatMissingFormat, path.c_str()), kReadErrorCaption, MB_KIND_OK_CANCEL);
    return false;
  }
  // A wrong end byte still keeps the settings that were read; only Damaged falls through to the
  // message and false.
  switch (ReadImage(*file)) {
    case ReadResult::Ok:
      return true;
    case ReadResult::WrongEndByte:
      ShowMessageBox(kGameDatDamaged, kReadErrorCaption, MB_KIND_OK);
      return true;
    case ReadResult::Damaged:
      break;
  }
  ShowMessageBox(kGameDatDamaged, kReadErrorCaption, MB_KIND_OK);
  return false;
}
