// System variables and system strings through the variable store: defaults at both tile sizes, clamps,
// 16-bit fields, read-only and unknown indexes, the records they address and the live sources.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "interpreter/module_links.h"
#include "support/input_link_scope.h"
#include "core/input_state.h"
#include "data/game_settings.h"
#include "interpreter/frame_skip.h"
#include "interpreter/system_variables.h"
#include "interpreter_test_support.h"
#include "map/hero_character.h"
#include "platform/input.h"
#include "platform/testing.h"

namespace {

using interp_test::InterpreterTest;

// System variable i sits at id kSys + i in the variable store and system string i at kSysString +
// i; Get and Set add the offset so the tests name only the index.
constexpr int32_t kSys = 9000000;
constexpr int32_t kSysString = 9900000;

class SystemVariablesTest : public InterpreterTest {
 protected:
  // Resets every global the system variables read or write, so a test's writes to input, the hero
  // or the frame-skip setting do not reach the next one; the proxy strings are saved here because
  // the system string test overwrites them and TearDown puts them back.
  void SetUp() override {
    InterpreterTest::SetUp();
    // An idle download.
    ModuleValueLink.downloadValue = [](DownloadValue which) { return which == DownloadState ? -1 : 0; };
    Input = InputState();
    Hero = HeroCharacter();
    FrameSkipSetting = 0;
    savedProxy = ProxySetting;
    savedPort = ProxyPortSetting;
  }
  // Restores tile size 32 in both places it is kept and rebuilds MainInterpreter, then points the
  // store back at it, since FreshAtTileSize and the save-slot test change the record or the link.
  void TearDown() override {
    TileSize = 32;
    GameSettings.tileSize() = 32;
    MainInterpreter = SystemState();
    Variables.systemState = &MainInterpreter;
    ModuleValueLink = ModuleValues();
    Input = InputState();
    Hero = HeroCharacter();
    FrameSkipSetting = 0;
    ProxySetting = savedProxy;
    ProxyPortSetting = savedPort;
    platform_testing::ClearInjectedInput();
    InterpreterTest::TearDown();
  }
  // A fresh system state built at tile size t, linked to the store.
  void FreshAtTileSize(int t) {
    // Both tile-size sources are set before the SystemState is built, because its constructor
    // derives the font size and the cursor and entry positions from TileSize, while index 84 reads
    // GameSettings instead.
    TileSize = t;
    GameSettings.tileSize() = static_cast<int8_t>(t);
    MainInterpreter = SystemState();
    Variables.systemState = &MainInterpreter;
  }
  int32_t Get(int32_t index) { return Variables.GetInt(kSys + index); }
  void Set(int32_t index, int32_t value) { Variables.SetInt(kSys + index, value); }

  std::string savedProxy, savedPort;
  testsupport::InputLinkScope input;
};

TEST_F(SystemVariablesTest, DefaultsAtTileSizes32And16) {
  struct Case {
    int32_t index, at32, at16;
  };
  const Case cases[] = {
      {0, 0, 0},         {1, -1, -1},       {2, -1, -1},       {3, -1, -1},      {4, -1, -1},
      {5, 320, 160},     {6, 137, 68},      {7, 0, 0},         {8, 22, 12},      {9, 120, 120},
      {10, 1, 1},        {11, 1000000, 1000000},               {12, 0, 0},       {13, 0, 0},
      {14, -1, -1},      {15, 16, 16},      {16, 5, 5},        {17, -1, -1},     {18, -1, -1},
      {19, -1, -1},      {20, -1, -1},      {21, 0, 0},        {22, 0, 0},       {24, 0, 0},
      {25, 0, 0},        {29, 0, 0},        {31, 0, 0},        {32, 0, 0},       {33, 0, 0},
      {36, 0, 0},        {37, 2, 2},        {39, 0, 0},        {40, 150, 75},    {41, 400, 200},
      {43, 0, 0},        {44, 0, 0},        {45, 0, 0},        {46, 0, 0},       {47, 0, 0},
      {48, -1, -1},      {52, 144, 144},    {53, 145, 145},    {54, 146, 146},   {55, 301, 301},
      {56, 302, 302},    {57, 303, 303},    {59, 0, 0},        {60, 0, 0},       {61, -1, -1},
      {62, 0, 0},        {63, 0, 0},        {64, 0, 0},        {65, 255, 255},   {66, -1, -1},
      {67, 0, 0},        {68, 0, 0},        {71, 0, 0},        {72, 0, 0},       {73, 0, 0},
      {84, 1, 0},        {85, 0, 0},        {87, -1, -1},      {88, -1, -1},     {89, -1, -1},
      {90, -1, -1},      {91, -1, -1},
  };
  // Each case gives the value at tile size 32 and at 16; only 5, 6, 8, 40 and 41 depend on the
  // tile size (320 becomes 160, 137 becomes 68), plus 84, which reads 1 for 32-pixel tiles and 0
  // for 16.
  for (int t : {32, 16}) {
    FreshAtTileSize(t);
    for (const Case& c : cases) EXPECT_EQ(Get(c.index), t == 32 ? c.at32 : c.at16) << "index " << c.index << " T " << t;
  }
}

TEST_F(SystemVariablesTest, Clamps) {
  struct Case {
    int32_t index, written, read;
  };
  const Case cases[] = {
      {15, 0, 1},   {15, -5, 1}, {15, 1, 1},   {15, 40, 40}, {15, INT32_MIN, 1},
      {16, 0, 1},   {16, 3, 3},
      {22, 9, 3},   {22, -4, 0}, {22, 2, 2},   {22, INT32_MAX, 3},
      {33, 9, 5},   {33, -2, 0}, {33, 3, 3},
  };
  // Cases for one index run in order, each write replacing the last: index 15 reads 1 for 0, -5
  // and INT32_MIN, and 22 reads 3 for both 9 and INT32_MAX.
  for (const Case& c : cases) {
    Set(c.index, c.written);
    EXPECT_EQ(Get(c.index), c.read) << c.index << " <- " << c.written;
  }
  // The frame-skip level goes through SetFrameSkipLevel: the draw rate and the Game.ini value follow.
  Set(33, 4);
  EXPECT_FLOAT_EQ(MainInterpreter.drawRate, 0.34f);
  EXPECT_EQ(FrameSkipSetting, 4);
}

TEST_F(SystemVariablesTest, SixteenBitFields) {
  struct Case {
    int32_t written, read;
  };
  // A write keeps its low 16 bits as a signed value: 70000 is 65536 + 4464, 40000 - 65536 is
  // -25536, 65535 reads -1, and INT32_MIN, whose low half is zero, reads 0.
  const Case cases[] = {
      {65536 + 7, 7}, {70000, 4464}, {40000, -25536}, {-1, -1}, {0x12345678, 0x5678}, {-32768, -32768},
      {32767, 32767}, {65535, -1},  {INT32_MIN, 0},
  };
  for (int32_t index : {5, 6, 36, 37, 40, 41}) {
    for (const Case& c : cases) {
      Set(index, c.written);
      EXPECT_EQ(Get(index), c.read) << index << " <- " << c.written;
    }
  }
  // The choice mode keeps one byte and reads as -1.
  Set(14, 0);
  EXPECT_EQ(MainInterpreter.choiceMode, 0);
  EXPECT_EQ(Get(14), -1);
  // Only the low byte is kept: 0x101 stores 1, and -1 below stores 255.
  Set(14, 0x101);
  EXPECT_EQ(MainInterpreter.choiceMode, 1);
  Set(14, -1);
  EXPECT_EQ(MainInterpreter.choiceMode, 255);
}

TEST_F(SystemVariablesTest, PlainFieldsReadBackWhatWasWritten) {
  for (int32_t index : {0, 1, 2, 3, 4, 7, 8, 9, 10, 11, 17, 18, 19, 21, 25, 29, 30, 59, 60, 61, 62, 63, 64, 65, 66,
                        67, 68, 73, 87, 88, 89, 90, 91}) {
    // INT32_MIN is among the values so that a clamp or a 16-bit cut on any of these fields would
    // show.
    for (int32_t value : {-5, 0, 123456, INT32_MIN}) {
      Set(index, value);
      EXPECT_EQ(Get(index), value) << index;
    }
  }
  // Followers' shadow graphics are stored as written; -1 (the hero's) and below -1 (none) included.
  Set(87, -1);
  EXPECT_EQ(MainInterpreter.followerOptionValues[0], -1);
  Set(91, -5);
  EXPECT_EQ(MainInterpreter.followerOptionValues[4], -5);
}

TEST_F(SystemVariablesTest, ReadOnlyUnknownAndOutOfRangeIndexes) {
  FreshAtTileSize(32);
  GameState.messageShown = 1;
  GameState.choiceResult = 2;
  std::vector<int32_t> before;
  // Every index is read before the writes, so the loop after them shows that no write of 777
  // changed any index, listed or not.
  for (int32_t i = 0; i <= kLastSystemVariable; ++i) before.push_back(Get(i));
  // Unlisted indexes read -1 and ignore writes; read-only ones ignore writes.
  const int32_t unlisted[] = {26, 27, 28, 34, 35, 38, 42, 49, 50, 51, 58, 69, 70, 75, 76, 83, 86, 92, 93, 94};
  for (int32_t i : unlisted) EXPECT_EQ(Get(i), -1) << i;
  const int32_t readOnly[] = {12, 13, 20, 23, 24, 31, 32, 39, 43, 44, 45, 46, 47, 48, 84, 85};
  for (int32_t i : unlisted) Set(i, 777);
  for (int32_t i : readOnly) Set(i, 777);
  // Indexes beyond the last system variable read -1 whatever was written to them.
  for (int32_t i : {99, 100, 1000, 99999}) {
    Set(i, 777);
    EXPECT_EQ(Get(i), -1) << i;
  }
  for (int32_t i = 0; i <= kLastSystemVariable; ++i) {
    if (i >= 77 && i <= 82) continue;  // the clock moves
    EXPECT_EQ(Get(i), before[static_cast<size_t>(i)]) << i;
  }
  // 12 and 20 reflect the GameState values set above, showing that read-only indexes still follow
  // their live source.
  EXPECT_EQ(Get(12), 1);
  EXPECT_EQ(Get(20), 2);
  // Direct calls with a negative index.
  EXPECT_EQ(Variables.GetSystemVariable(-1), -1);
  Variables.SetSystemVariable(-1, 5);
  EXPECT_EQ(Variables.GetSystemString(-1), "");
}

TEST_F(SystemVariablesTest, CurrentMapAndMainInterpreterValues) {
  map.mapId = 7;
  EXPECT_EQ(Get(23), 7);
  // While a transfer is requested the requested map counts.
  GameState.transferRequested = 1;
  GameState.transferMapId = 12;
  EXPECT_EQ(Get(23), 12);
  GameState.transferRequested = 0;
  // 13: the main interpreter has a command list.
  EXPECT_EQ(Get(13), 0);
  // Starting the main interpreter with one command makes index 13 read 1.
  Main().Start(std::vector<EventCommand>{interp_test::Line(0, {0})}, 0, -1);
  EXPECT_EQ(Get(13), 1);
}

TEST_F(SystemVariablesTest, ASaveSlotStoreAddressesItsOwnRecordExceptForSomeIndexes) {
  SystemState slot;
  // A copy of the store linked to a separate record acts as a save slot: ordinary indexes such as
  // 1 and 15 go to that record, while 21, 22, 73 and 88 still reach MainInterpreter.
  VariableStore slotStore = Variables;
  slotStore.systemState = &slot;
  slotStore.SetInt(kSys + 1, 55);
  slotStore.SetInt(kSys + 15, 30);
  slotStore.SetInt(kSys + 21, 1);
  slotStore.SetInt(kSys + 22, 2);
  slotStore.SetInt(kSys + 73, 1);
  slotStore.SetInt(kSys + 88, 9);
  EXPECT_EQ(slot.messageX, 55);
  EXPECT_EQ(slot.keyRepeatDelay, 30);
  EXPECT_EQ(MainInterpreter.messageX, -1);
  EXPECT_EQ(MainInterpreter.keyRepeatDelay, 16);
  // These always address MainInterpreter.
  EXPECT_EQ(MainInterpreter.textShadow, 1);
  EXPECT_EQ(MainInterpreter.choiceBlend, 2);
  EXPECT_EQ(MainInterpreter.clickAdvancesMessages, 1);
  EXPECT_EQ(MainInterpreter.followerOptionValues[1], 9);
  EXPECT_EQ(slot.textShadow, 0);
  EXPECT_EQ(slot.followerOptionValues[1], -1);
  EXPECT_EQ(slotStore.GetInt(kSys + 1), 55);
  // The main store is unaffected and still reads the default -1 for index 1.
  EXPECT_EQ(Get(1), -1);
}

TEST_F(SystemVariablesTest, KeyConfigurationThroughSystemVariables) {
  Set(52, 145);  // confirm takes cancel's key: the two swap
  EXPECT_EQ(Get(52), 145);
  EXPECT_EQ(Get(53), 144);
  Set(57, 301);  // sub takes pad button 1 from confirm
  EXPECT_EQ(Get(57), 301);
  EXPECT_EQ(Get(55), 303);
  // Pad button 1 is mask 0x10, confirm's default, so confirm takes sub's old 303 in exchange.
  EXPECT_EQ(MainInterpreter.subPadMask, 0x10);
  // Names: keyboard X, Z, C; pad ボタン3, ボタン2, ボタン1.
  EXPECT_EQ(Variables.GetString(kSysString + 1), "X");
  EXPECT_EQ(Variables.GetString(kSysString + 2), "Z");
  EXPECT_EQ(Variables.GetString(kSysString + 3), "C");
  EXPECT_EQ(Variables.GetString(kSysString + 4), "\x83{\x83^\x83\x93" "3");
  EXPECT_EQ(Variables.GetString(kSysString + 5), "\x83{\x83^\x83\x93" "2");
  EXPECT_EQ(Variables.GetString(kSysString + 6), "\x83{\x83^\x83\x93" "1");
  // A value that names no key is kept and has no name.
  Set(54, 400);
  EXPECT_EQ(Get(54), 400);
  EXPECT_EQ(Variables.GetString(kSysString + 3), "");
}

TEST_F(SystemVariablesTest, SystemStrings) {
  EXPECT_EQ(Variables.GetString(kSysString + 7), "");
  // String 1 names the confirm key, so writing to it is ignored; with the default confirm key it
  // reads Z.
  Variables.SetString(kSysString + 1, "any");
  EXPECT_EQ(Variables.GetString(kSysString + 1), "Z");
  // Party graphics: the hero and five followers.
  for (int32_t i = 10; i <= 15; ++i) Variables.SetString(kSysString + i, "chara" + std::to_string(i) + ".png");
  for (int32_t i = 10; i <= 15; ++i) EXPECT_EQ(Variables.GetString(kSysString + i), "chara" + std::to_string(i) + ".png");
  EXPECT_EQ(Hero.graphicFile, "chara10.png");
  EXPECT_EQ(Hero.followers[4].graphicFile, "chara15.png");
  Variables.SetString(kSysString + 16, "x");
  EXPECT_EQ(Variables.GetString(kSysString + 16), "");
  // The proxy settings are stored without line breaks.
  Variables.SetString(kSysString + 20, "proxy.example\r\nStart=1");
  Variables.SetString(kSysString + 21, "8080\n");
  EXPECT_EQ(ProxySetting, "proxy.exampleStart=1");
  EXPECT_EQ(ProxyPortSetting, "8080");
  EXPECT_EQ(Variables.GetString(kSysString + 20), "proxy.exampleStart=1");
  EXPECT_EQ(Variables.GetString(kSysString + 21), "8080");
  // Indexes outside the listed ranges, including 0, 8, 9 and 19, read empty.
  for (int32_t i : {0, 8, 9, 19, 22, 99, 99999}) EXPECT_EQ(Variables.GetString(kSysString + i), "") << i;
}

TEST_F(SystemVariablesTest, MouseCursorClockAndSettings) {
  platform_testing::InjectMouse(10, 20, 0, 0);
  // Writing 71 and 72 moves the mouse to the written point, and GetMousePosition reports it at
  // once.
  Set(71, 300);
  Set(72, 200);
  EXPECT_EQ(Get(71), 300);
  EXPECT_EQ(Get(72), 200);
  int x = 0, y = 0;
  GetMousePosition(&x, &y);
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 200);
  // The next poll sees no movement.
  Input.Poll();
  EXPECT_EQ(Input.mouseDx, 0);
  EXPECT_EQ(Input.mouseDy, 0);

  // Index 74 keeps only 0 and 1: a write of 2 reads back as 0.
  Set(74, 1);
  EXPECT_EQ(Get(74), 1);
  Set(74, 2);
  EXPECT_EQ(Get(74), 0);
  Set(74, 1);

  // The date and time of the local clock; read again when the second changed on the way.
  std::time_t now = 0;
  std::vector<int32_t> clock;
  for (int attempt = 0; attempt < 5; ++attempt) {
    now = std::time(nullptr);
    clock = {Get(77), Get(78), Get(79), Get(80), Get(81), Get(82)};
    // If the second changed during the six reads, they are taken again, so that `now` matches the
    // time the values were read before it is compared with localtime_r.
    if (std::time(nullptr) == now) break;
  }
  std::tm local{};
  localtime_r(&now, &local);
  EXPECT_EQ(clock, (std::vector<int32_t>{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                         local.tm_min, local.tm_sec}));

  SoftModeSetting = 1;
  // Index 85 follows SoftModeSetting as it is read, with no write needed.
  EXPECT_EQ(Get(85), 1);
  SoftModeSetting = 0;
  GameSettings.tileSize() = 16;
  EXPECT_EQ(Get(84), 0);
  GameSettings.tileSize() = 0;  // anything but 16 counts as 32-pixel tiles
  EXPECT_EQ(Get(84), 1);
}

TEST_F(SystemVariablesTest, TheDownloadValuesComeFromTheDownloadJob) {
  // Each value is 1000 plus the DownloadValue number, so index 43 + k is shown to ask the download
  // job for value k.
  ModuleValueLink.downloadValue = [](DownloadValue which) { return 1000 + static_cast<int32_t>(which); };
  for (int32_t i = 43; i <= 48; ++i) EXPECT_EQ(Get(i), 1000 + (i - 43)) << i;
}

}  // namespace
