/*
 * Builds and tears down the shared text-test fixture and supplies helpers that build control
 * codes, read ink back from the back buffer and make PNG images. SetUp resets the globals, starts
 * the kit, adds the box font once per program and points the game root at the scratch folder. It
 * then fills system database types 10 and 12 and sets up the fonts. TearDown releases the probes,
 * the fresh state and the kit, then resets the globals again so one test's state does not carry
 * into the next.
 */
#include "graphics/text_test_support.h"

#include <memory>

#include "common/error_report.h"
#include "core/globals.h"
#include "core/input_state.h"
#include "data/game_settings.h"
#include "graphics/text_box.h"
#include "graphics/text_resources.h"
#include "interpreter/message_requests.h"
#include "interpreter/system_state.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/render_helpers.h"
#include "platform/testing.h"
#include "platform/text.h"
#include "platform/window.h"
#include "support/box_font.h"
#include "interpreter/map_queries.h"
#include "map/map_state.h"

namespace text_test {

std::string Code(int code) { return {'\x01', static_cast<char>(code)}; }
// The parameter byte is value + 14 wrapped to a byte: value 5 gives 19, and value 250 gives 264 &
// 0xFF = 8.
std::string Code1(int code, int value) { return Code(code) + static_cast<char>((value + 14) & 0xFF); }
// High byte then low byte, each offset by 14: value 300 gives 1 + 14 = 15, then 44 + 14 = 58.
std::string Code2(int code, int value) {
  return Code(code) + static_cast<char>((value / 256 + 14) & 0xFF) + static_cast<char>((value % 256 + 14) & 0xFF);
}
std::string CodeRaw(int code, int raw) { return Code(code) + static_cast<char>(raw & 0xFF); }

// The loops are clipped to 640x480 whatever rectangle is asked for, and only the low 24 bits are
// compared. Each differing pixel widens the box and bumps the count, so rgb ends up as the last
// such pixel in row-major order.
Ink ReadInk(int x1, int y1, int x2, int y2, uint32_t background) {
  Ink ink;
  for (int y = std::max(y1, 0); y < std::min(y2, 480); ++y) {
    for (int x = std::max(x1, 0); x < std::min(x2, 640); ++x) {
      const uint32_t p = platform_testing::ReadBackBufferPixel(x, y) & 0xFFFFFF;
      if (p == (background & 0xFFFFFF)) continue;
      ink.minX = std::min(ink.minX, x);
      ink.maxX = std::max(ink.maxX, x);
      ink.minY = std::min(ink.minY, y);
      ink.maxY = std::max(ink.maxY, y);
      ++ink.count;
      ink.rgb = p;
    }
  }
  return ink;
}

uint32_t Pixel(int x, int y) { return platform_testing::ReadBackBufferPixel(x, y) & 0xFFFFFF; }

std::vector<uint8_t> PixelsPng(int width, int height, const std::vector<uint32_t>& argb, bool alpha) {
  return render_test::EncodePng(width, height, argb, alpha);
}

std::vector<uint8_t> SolidPng(int width, int height, uint32_t rgb) {
  // Alpha 0xFF is ORed into every pixel, and the pixel count is multiplied in size_t.
  return PixelsPng(width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, 0xFF000000u | rgb), false);
}

int MakeSolidImage(int width, int height, uint32_t rgb) {
  const std::vector<uint8_t> png = SolidPng(width, height, rgb);
  return CreateImageFromMemory(png.data(), png.size());
}

namespace {

// The box font file, added once for the whole test program.
void AddBoxFontOnce() {
  // Being static, the folder outlives each test, so the registered font file stays on disk; once
  // it is set, later calls return at once.
  static std::unique_ptr<testsupport::TempDir> folder;
  if (folder) return;
  folder = std::make_unique<testsupport::TempDir>();
  folder->Write("box.ttf", text_testing::BuildBoxFont(kBoxFace));
  // This ASSERT returns only from this function, not from SetUp.
  ASSERT_EQ(AddFontFile((folder->path() / "box.ttf").string()), 0);
}

// Runs at both SetUp and TearDown.
void ResetGlobals() {
  TileSize = 32;
  DrawScale = 1;
  TicksPerFrame = 1;
  GameSettings = GameSettingsRecord();
  SetMessageRequest(-1, nullptr);
  SetChoiceRequest(-1, nullptr);
  SystemDb = Database();
  TextColors = TextColorTable();
  TextResources = TextResourceSet();
  input_testing::ForgetEdgeMemory();
  DataFolder.clear();
}

}  // namespace

void TextFixture::SetUp() {
  ResetGlobals();
  platform_testing::ClearInjectedInput();
  ASSERT_EQ(InitializeKit(), 0);
  // Reached only when InitializeKit returned 0, because the ASSERT above returns early otherwise.
  fresh.emplace();
  AddBoxFontOnce();
  SetGameRoot(game.path().string());
  DataFolder = "Data\\";
  error_report_testing::SetRecording(true);
  platform_testing::TakeMessageBoxes();
  sounds.emplace(game.path(), 16);
  // The interpreter runs its commands on the real map, and the input poll reads the game's keys.
  MapLink = MapStateQueries();
  inputLinks.emplace();

  // SetupFonts at the end reads these faces, so every face index resolves to the box face.
  for (int i = 0; i < 4; ++i) GameSettings.fontFace(i) = kBoxFace;
  // Must come before SetColors and SetWindowGraphics, which write indexes 12 and 10.
  SystemDb.types.resize(13);
  SetColors({0xFFFFFF});
  SetWindowGraphics("", 1, "", "", 1);
  MainInterpreter.messageFontSize = 20;
  TextResources.SetupFonts();
  SetDrawTarget(kBackScreen);
  SetBlendMode(0, 255);
  ClearScreen();
}

void TextFixture::TearDown() {
  error_report_testing::SetRecording(false);
  platform_testing::TakeMessageBoxes();
  sounds.reset();
  inputLinks.reset();
  MapLink = MapQueries();
  fresh.reset();
  ShutDownKit();
  platform_testing::ClearInjectedInput();
  ResetGlobals();
}

void TextFixture::UseTileSize(int tile) {
  TileSize = tile;
  // Only a tile of 16 doubles the scale; any other value draws at scale 1.
  DrawScale = tile == 16 ? 2 : 1;
  GameSettings.tileSize() = static_cast<int8_t>(tile);
}

void TextFixture::SetColors(const std::vector<uint32_t>& rgb) {
  std::vector<DbRow> records;
  for (uint32_t c : rgb)
    records.push_back({{static_cast<int32_t>((c >> 16) & 0xFF), static_cast<int32_t>((c >> 8) & 0xFF),
                        static_cast<int32_t>(c & 0xFF)},
                       {}});
  // Each colour splits into three fields, so 0xFF8040 gives 255, 128, 64; TextColors is reset
  // below so that it is built again.
  SystemDb.types[12] = MakeDbType({1000, 1001, 1002}, records);
  TextColors = TextColorTable();
}

void TextFixture::SetWindowGraphics(const std::string& messageCursor, int messageFrames, const std::string& window,
                                    const std::string& choiceCursor, int choiceFrames) {
  // Three rows, in order: message cursor, window (frame count 0) and choice cursor.
  SystemDb.types[10] = MakeDbType({2000, 1000}, {{{messageFrames}, {messageCursor}},
                                                 {{0}, {window}},
                                                 {{choiceFrames}, {choiceCursor}}});
}

void TextFixture::WriteGameFile(const std::string& relative, const std::vector<uint8_t>& bytes) {
  game.Write(relative, std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

}  // namespace text_test
