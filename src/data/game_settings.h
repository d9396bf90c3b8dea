#pragma once
// Game.dat and the game settings record.
//
// Game.dat holds the game's basic settings: one-byte setting cells, strings (title, font faces, hero
// graphic...) and the data from which the archive key string is built. Start-up reads it once, before the
// kit starts, into the global GameSettings.
//
// File layout (little-endian; forms of byte_cursor.h):
//   0   header, 10 bytes: key bytes at 0, 8 and 6 (pass order); the rest is not read
//   10  int32 n; n bytes: cells 0..n-1
//       int32 m; m string32: strings 0..m-1
//       int32 E: position of the end byte
//       int32 k: length of the archive key string
//       int32 c; c uint16: the 16-bit list
//       int32 A, int32 B: positions of the two key tables
//   A   k uint16: first table
//   B   k uint16: second table
//   E   byte 0xC2
// Character i of the key string is the (unscrambled) file byte at (first[i] + second[i]) mod 65536.
// Everything behind the header is scrambled; there is no check byte.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class GameSettingsRecord {
 public:
  static constexpr int kCellCount = 15;
  static constexpr int kStringCount = 8;
  static constexpr uint8_t kEndByte = 0xC2;
  static constexpr int kHeaderSize = 10;

  GameSettingsRecord();

  // Cell and string defaults (cells 4 and 13 stay as they are: 0 in a fresh record).
  void SetDefaults();

  // Reads the file named by a game path (start-up passes "Game.dat"). True when the settings were read.
  // Missing: a message box (OK/Cancel, answer ignored) and false. Damaged beyond use (a field or a table
  // outside the file): a message box and false. A wrong end byte alone: a message box, and the settings
  // stay read (true).
  bool LoadGameDat(const std::string& path);

  enum class ReadResult { Ok, WrongEndByte, Damaged };
  // Parses an image of the whole file, unscrambling it in place. Reports nothing.
  ReadResult ReadImage(std::span<uint8_t> image);

  // The lists. Files may make them longer; the accessors below address them by position.
  std::vector<int8_t> cells;
  std::vector<uint16_t> words;
  std::vector<std::string> strings;

  // Cells.
  int8_t& tileSize() { return cells[0]; }                  // 32 or 16
  int8_t& characterDirections() { return cells[1]; }       // 8: the sheets have eight facings
  int8_t& movementDirections() { return cells[2]; }        // 8 or 4
  int8_t& midiEnabled() { return cells[3]; }               // 1 after every load
  int8_t& framesPerSecond() { return cells[4]; }           // 60 or 30
  int8_t& shadows() { return cells[5]; }                   // 1: draw character shadows
  int8_t& midiDevice() { return cells[6]; }                // non-zero: device -1000, zero: -1
  int8_t& animationPatterns() { return cells[7]; }         // 3 or 5
  int8_t& wholeTileMovement() { return cells[8]; }
  int8_t& tallCollision() { return cells[9]; }
  int8_t& letterSpacing() { return cells[10]; }
  int8_t& messageLineSpacing() { return cells[11]; }
  int8_t& choiceLineSpacing() { return cells[12]; }
  int8_t& unusedCell13() { return cells[13]; }
  int8_t& fontSmoothingOff() { return cells[14]; }         // 0: antialiased
  int8_t tileSize() const { return cells[0]; }
  int8_t characterDirections() const { return cells[1]; }
  int8_t movementDirections() const { return cells[2]; }
  int8_t midiEnabled() const { return cells[3]; }
  int8_t framesPerSecond() const { return cells[4]; }
  int8_t shadows() const { return cells[5]; }
  int8_t midiDevice() const { return cells[6]; }
  int8_t animationPatterns() const { return cells[7]; }
  int8_t wholeTileMovement() const { return cells[8]; }
  int8_t tallCollision() const { return cells[9]; }
  int8_t letterSpacing() const { return cells[10]; }
  int8_t messageLineSpacing() const { return cells[11]; }
  int8_t choiceLineSpacing() const { return cells[12]; }
  int8_t fontSmoothingOff() const { return cells[14]; }

  // Strings.
  std::string& title() { return strings[0]; }
  std::string& serialText() { return strings[1]; }          // not used by the player
  std::string& archiveKey() { return strings[2]; }          // rebuilt by the reader
  std::string& fontFace(int i) { return strings[3 + i]; }   // i = 0..3
  std::string& heroGraphic() { return strings[7]; }
  const std::string& title() const { return strings[0]; }
  const std::string& archiveKey() const { return strings[2]; }
  const std::string& fontFace(int i) const { return strings[3 + i]; }
  const std::string& heroGraphic() const { return strings[7]; }
};

extern GameSettingsRecord GameSettings;
