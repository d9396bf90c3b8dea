#pragma once
// Shared by the text box, font, message window and choice window tests: a started kit, a scratch game
// folder, the globals the text code reads set to known values, the box font as all four faces, and
// read-back helpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/database.h"
#include "support/fresh_game_state.h"
#include "support/input_link_scope.h"
#include "support/sound_probe.h"
#include "support/test_data.h"
#include "writers/database_writer.h"

namespace text_test {

// The box font: every mapped character draws a box (full width: ink from 0.1 to 0.9 em across and from
// 0.2 em to the baseline at 0.88 em down; 'A' half width). Mapped: あ ア 日 本 A.
inline constexpr char kBoxFace[] = "Tarv Box Face";
inline constexpr char kA[] = "\x82\xA0";      // あ
inline constexpr char kNichi[] = "\x93\xFA";  // 日
inline constexpr char kHon[] = "\x96{";       // 本

// A control code with its parameter bytes as the expansion writes them (value + 14, modulo 256).
std::string Code(int code);
std::string Code1(int code, int value);
std::string Code2(int code, int value);
// Raw one-byte parameter.
std::string CodeRaw(int code, int raw);

// The bounding box, pixel count and last colour of the pixels that differ from the background colour in a
// rectangle of the back buffer.
struct Ink {
  int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1, count = 0;
  uint32_t rgb = 0;
  bool Empty() const { return count == 0; }
};
Ink ReadInk(int x1, int y1, int x2, int y2, uint32_t background = 0);
uint32_t Pixel(int x, int y);  // 0x00RRGGBB

// A solid PNG image handle (per-pixel colours given row by row when `pixels` is not empty).
int MakeSolidImage(int width, int height, uint32_t rgb);
std::vector<uint8_t> SolidPng(int width, int height, uint32_t rgb);
std::vector<uint8_t> PixelsPng(int width, int height, const std::vector<uint32_t>& argb, bool alpha);

class TextFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The 32-pixel game at scale 1, or the 16-pixel game at scale 2.
  void UseTileSize(int tile);
  // Colours of the system database type 12 (0x00RRGGBB each); the table is built again at the next render.
  void SetColors(const std::vector<uint32_t>& rgb);
  // Window graphic names and frame counts of system database type 10 (data 0 message cursor, 1 choice
  // window, 2 choice cursor).
  void SetWindowGraphics(const std::string& messageCursor, int messageFrames, const std::string& window,
                         const std::string& choiceCursor, int choiceFrames);
  // Writes a file below the game folder.
  void WriteGameFile(const std::string& relative, const std::vector<uint8_t>& bytes);

  testsupport::TempDir game;
  // The sound effects the windows played since the last call, by record number.
  std::vector<int32_t> PlayedSounds() { return sounds->TakeEffects(); }
  std::optional<testsupport::SoundProbe> sounds;
  std::optional<testsupport::InputLinkScope> inputLinks;
  // Made once the kit runs.
  std::optional<testsupport::FreshGameState> fresh;
};

}  // namespace text_test
