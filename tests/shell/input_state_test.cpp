// The input poll on scripted key, pad and mouse states: repeat timing, directions, the key configuration,
// the key scans and the key names.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/input_state.h"
#include "data/game_settings.h"
#include "interpreter/key_config.h"
#include "interpreter/system_state.h"
#include "platform/input.h"
#include "platform/testing.h"
#include "platform/text_entry.h"
#include "platform/window.h"
#include "save/replay_log.h"
#include "shell/scene_object.h"
#include "shell/wiring.h"

namespace {

// Holds the scripted devices and feeds them to the kit before every poll.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_testing::ClearInjectedInput();
    ResetGame();
    ASSERT_EQ(InitializeKit(), 0);
    ConnectGameSubsystems(scene);
  }
  void TearDown() override {
    DisconnectGameSubsystems();
    ShutDownKit();
    platform_testing::ClearInjectedInput();
    ResetGame();
  }
  SceneObject scene;
  static void ResetGame() {
    input_testing::ForgetEdgeMemory();
    Input = InputState();
    MainInterpreter = SystemState();
    CurrentReplay = ReplayLog(ReplayLog::BeforeKitStart{});
    ReplayPlaying = 0;
    ReplayEndRequest = 0;
    TicksPerFrame = 1;
    DrawScale = 1;
    GameSettings.tileSize() = 32;
  }

  void Poll() {
    platform_testing::InjectKeyStates(keys.data());
    platform_testing::InjectPadState(pad);
    platform_testing::InjectMouse(mouseX, mouseY, mouseButtons, wheel);
    wheel = 0;
    Input.Poll();
  }
  void Hold(int key) { keys[static_cast<size_t>(key)] = 1; }
  void Release(int key) { keys[static_cast<size_t>(key)] = 0; }
  void ReleaseAll() {
    keys.fill(0);
    pad = 0;
  }

  std::array<uint8_t, 256> keys{};
  uint32_t pad = 0;
  int mouseX = 0, mouseY = 0, mouseButtons = 0, wheel = 0;
};

TEST_F(InputTest, RepeatTimingAt60And30FramesPerSecond) {
  struct Case {
    int ticksPerFrame, delay, interval;
    std::vector<int> pulses;  // hold counts that give a repeat pulse within 40 frames
  };
  const Case cases[] = {
      {1, 24, 6, {24, 30, 36}},
      {2, 24, 6, {12, 15, 18, 21, 24, 27, 30, 33, 36, 39}},
      {1, 16, 5, {16, 21, 26, 31, 36}},  // the constructed settings
      {2, 16, 5, {8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40}},
      {2, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40}},  // at least 1 frame
      {1, 0, -3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                  21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40}},
  };
  for (const Case& c : cases) {
    ResetGame();
    ReleaseAll();
    TicksPerFrame = c.ticksPerFrame;
    MainInterpreter.keyRepeatDelay = c.delay;
    MainInterpreter.keyRepeatInterval = c.interval;
    Hold(KEY_RETURN);  // confirm
    Hold(KEY_ESCAPE);  // cancel
    Hold(KEY_RIGHT);   // a direction
    std::vector<int> confirmPulses, cancelPulses, directionRepeats, pressed;
    for (int frame = 1; frame <= 40; ++frame) {
      Poll();
      EXPECT_EQ(Input.confirmHoldCount, frame);
      if (Input.confirmRepeat) confirmPulses.push_back(frame);
      if (Input.cancelRepeat) cancelPulses.push_back(frame);
      if (Input.dir4Repeat == 6) directionRepeats.push_back(frame);
      if (Input.confirmPressed) pressed.push_back(frame);
    }
    const std::string label = std::to_string(c.ticksPerFrame) + "/" + std::to_string(c.delay) + "/" +
                              std::to_string(c.interval);
    EXPECT_EQ(confirmPulses, c.pulses) << label;
    EXPECT_EQ(cancelPulses, c.pulses) << label;
    EXPECT_EQ(pressed, std::vector<int>{1}) << label;
    // The direction repeats on its pulses and on the frame it was pressed.
    std::vector<int> expectedDirection = c.pulses;
    if (expectedDirection.empty() || expectedDirection.front() != 1) expectedDirection.insert(expectedDirection.begin(), 1);
    EXPECT_EQ(directionRepeats, expectedDirection) << label;
  }
  // Releasing the key ends the count.
  Release(KEY_RETURN);
  Poll();
  EXPECT_EQ(Input.confirmHoldCount, 0);
  EXPECT_EQ(Input.confirmRepeat, 0);
}

TEST_F(InputTest, RepeatRuleAlone) {
  EXPECT_TRUE(IsRepeatPulse(24, 24, 6, 1));
  EXPECT_FALSE(IsRepeatPulse(27, 24, 6, 1));
  EXPECT_TRUE(IsRepeatPulse(30, 24, 6, 1));
  EXPECT_FALSE(IsRepeatPulse(0, 24, 6, 1));
  EXPECT_FALSE(IsRepeatPulse(23, 24, 6, 1));
  EXPECT_TRUE(IsRepeatPulse(15, 24, 6, 2));
  // Extreme settings from a save never divide by zero.
  EXPECT_TRUE(IsRepeatPulse(1, INT32_MIN, INT32_MIN, 1));
  EXPECT_TRUE(IsRepeatPulse(INT32_MAX, INT32_MAX, 1, 1));
}

TEST_F(InputTest, LiveDirectionCombinations) {
  struct Case {
    std::vector<int> keys;
    uint32_t pad;
    int dir4, dir8;
    uint8_t up, down, left, right;
  };
  const Case cases[] = {
      {{}, 0, 0, 0, 0, 0, 0, 0},
      {{KEY_UP}, 0, 8, 8, 1, 0, 0, 0},
      {{KEY_NUMPAD2}, 0, 2, 2, 0, 1, 0, 0},
      {{KEY_A}, 0, 4, 4, 0, 0, 1, 0},
      {{KEY_D}, 0, 6, 6, 0, 0, 0, 1},
      {{KEY_W, KEY_A}, 0, 8, 7, 1, 0, 1, 0},
      {{KEY_UP, KEY_RIGHT}, 0, 8, 9, 1, 0, 0, 1},
      {{KEY_S, KEY_LEFT}, 0, 2, 1, 0, 1, 1, 0},
      {{KEY_DOWN, KEY_D}, 0, 2, 3, 0, 1, 0, 1},
      // Up wins over down and left over right.
      {{KEY_UP, KEY_DOWN}, 0, 8, 8, 1, 0, 0, 0},
      {{KEY_LEFT, KEY_RIGHT}, 0, 4, 4, 0, 0, 1, 0},
      {{KEY_W, KEY_S, KEY_A, KEY_D}, 0, 8, 7, 1, 0, 1, 0},
      // Pad 1's direction bits.
      {{}, PAD_DOWN | PAD_RIGHT, 2, 3, 0, 1, 0, 1},
      {{KEY_S}, PAD_UP, 8, 8, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ResetGame();
    ReleaseAll();
    for (int key : c.keys) Hold(key);
    pad = c.pad;
    Poll();
    EXPECT_EQ(Input.dir4, c.dir4) << c.dir8;
    EXPECT_EQ(Input.dir8, c.dir8);
    EXPECT_EQ(Input.up, c.up) << c.dir8;
    EXPECT_EQ(Input.down, c.down) << c.dir8;
    EXPECT_EQ(Input.left, c.left) << c.dir8;
    EXPECT_EQ(Input.right, c.right) << c.dir8;
    EXPECT_EQ(Input.dir8Changed, c.dir8);  // changed from nothing
    EXPECT_EQ(Input.dir8Repeat, c.dir8);
  }
}

TEST_F(InputTest, PressedDirectionsAndEightWayChanges) {
  Hold(KEY_UP);
  Poll();
  EXPECT_EQ(Input.dirPressed, 8);
  EXPECT_EQ(Input.upPressed, 1);
  EXPECT_EQ(Input.dir4Repeat, 8);
  Poll();
  EXPECT_EQ(Input.dirPressed, 0);
  EXPECT_EQ(Input.dir8Changed, 0);
  EXPECT_EQ(Input.dir4Repeat, 0);
  // Adding right: right is pressed, the 8-way direction changes to 9.
  Hold(KEY_RIGHT);
  Poll();
  EXPECT_EQ(Input.dirPressed, 6);
  EXPECT_EQ(Input.dir8Changed, 9);
  EXPECT_EQ(Input.dir4, 8);
  // Up and left pressed in the same frame: the later one in the order up, down, left, right counts.
  ReleaseAll();
  Poll();
  Hold(KEY_UP);
  Hold(KEY_LEFT);
  Poll();
  EXPECT_EQ(Input.dirPressed, 4);
  EXPECT_EQ(Input.dir8, 7);
}

TEST_F(InputTest, ReplayedOppositeKeys) {
  // A replay may deliver keys that live play never shows together.
  struct Case {
    int32_t state;
    int dir4, dir8;
  };
  const Case cases[] = {
      {1 | 2 | 4, 4, 4},  // up, down and left
      {1 | 2, 0, 0},
      {4 | 8, 0, 0},
      {1 | 2 | 8, 6, 6},
      {2 | 4 | 8, 2, 2},
      {1 | 4 | 8, 8, 8},
      {15, 0, 0},
  };
  for (const Case& c : cases) {
    ResetGame();
    ReleaseAll();
    ReplayPlaying = 1;
    CurrentReplay.codes = {ReplayLog::kInitialSeedCode, 5};
    CurrentReplay.values = {0, c.state};
    Poll();
    EXPECT_EQ(Input.dir4, c.dir4) << c.state;
    EXPECT_EQ(Input.dir8, c.dir8) << c.state;
  }
}

TEST_F(InputTest, ReplayFeedsThePlayKeysAndReadsTheLiveOnes) {
  ReplayPlaying = 1;
  CurrentReplay.codes = {ReplayLog::kInitialSeedCode, 2};
  CurrentReplay.values = {0, 16 | 64};  // confirm and sub
  mouseX = 100;
  mouseY = 120;
  Hold(KEY_X);  // the configured cancel key, live only
  Poll();
  EXPECT_EQ(Input.confirm, 1);
  EXPECT_EQ(Input.sub, 1);
  EXPECT_EQ(Input.cancel, 0);
  EXPECT_EQ(Input.confirmPressed, 1);
  EXPECT_EQ(Input.liveCancelHeld, 1);
  EXPECT_EQ(Input.liveConfirmHeld, 0);
  // The mouse keeps its last value.
  EXPECT_EQ(Input.mouseX, 0);
  EXPECT_EQ(Input.mouseY, 0);
  // Key 148 also cancels while a replay plays.
  Release(KEY_X);
  Hold(fixed_keys::kReplayCancel);
  Poll();
  EXPECT_EQ(Input.liveCancelHeld, 1);
  EXPECT_EQ(Input.confirmPressed, 0);  // held on from the log
  // The log ends: reported, the end requested, the next poll reads nothing.
  Poll();
  EXPECT_EQ(ReplayEndRequest, 1);
  EXPECT_EQ(Input.confirm, 0);
  Hold(KEY_F5);
  Poll();
  EXPECT_EQ(Input.f5Held, 0);
  // Outside a replay key 148 is no cancel key.
  ResetGame();
  ReleaseAll();
  Hold(fixed_keys::kReplayCancel);
  Poll();
  EXPECT_EQ(Input.liveCancelHeld, 0);
}

TEST_F(InputTest, FixedAndConfiguredKeys) {
  struct Case {
    std::vector<int> keys;
    uint32_t pad;
    uint8_t confirm, cancel, sub, fourth;
  };
  const Case cases[] = {
      {{KEY_RETURN}, 0, 1, 0, 0, 0}, {{KEY_SPACE}, 0, 1, 0, 0, 0}, {{KEY_Z}, 0, 1, 0, 0, 0},
      {{KEY_ESCAPE}, 0, 0, 1, 0, 0}, {{KEY_BACK}, 0, 0, 1, 0, 0}, {{KEY_NUMPAD0}, 0, 0, 1, 0, 0},
      {{KEY_INSERT}, 0, 0, 1, 0, 0}, {{KEY_X}, 0, 0, 1, 0, 0},
      {{KEY_LSHIFT}, 0, 0, 0, 1, 0}, {{KEY_RSHIFT}, 0, 0, 0, 1, 0}, {{KEY_C}, 0, 0, 0, 1, 0},
      {{}, PAD_BUTTON_1, 1, 0, 0, 0}, {{}, PAD_BUTTON_1 << 1, 0, 1, 0, 0}, {{}, PAD_BUTTON_1 << 2, 0, 0, 1, 0},
      {{}, 0x4000, 0, 0, 0, 1}, {{}, PAD_BUTTON_1 << 3, 0, 0, 0, 0},
      {{KEY_V}, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ResetGame();
    ReleaseAll();
    for (int key : c.keys) Hold(key);
    pad = c.pad;
    Poll();
    const std::string label = c.keys.empty() ? "pad " + std::to_string(c.pad) : "key " + std::to_string(c.keys[0]);
    EXPECT_EQ(Input.confirm, c.confirm) << label;
    EXPECT_EQ(Input.cancel, c.cancel) << label;
    EXPECT_EQ(Input.sub, c.sub) << label;
    EXPECT_EQ(Input.fourth, c.fourth) << label;
    EXPECT_EQ(Input.liveConfirmHeld, c.confirm) << label;
    EXPECT_EQ(Input.confirmPressed, c.confirm) << label;
  }
}

TEST_F(InputTest, ConfigurationSwaps) {
  // Keyboard: confirm Z (144), cancel X (145), sub C (146).
  SetKeyConfig(145, KeyConfigConfirm, true);
  EXPECT_EQ(GetKeyConfig(KeyConfigConfirm, true), 145);
  EXPECT_EQ(GetKeyConfig(KeyConfigCancel, true), 144);
  EXPECT_EQ(GetKeyConfig(KeyConfigSub, true), 146);
  // Setting cancel to the confirm key's value makes confirm take cancel's old value.
  SetKeyConfig(145, KeyConfigCancel, true);
  EXPECT_EQ(GetKeyConfig(KeyConfigConfirm, true), 144);
  EXPECT_EQ(GetKeyConfig(KeyConfigCancel, true), 145);
  // A free key: nothing swaps.
  SetKeyConfig(130, KeyConfigSub, true);
  EXPECT_EQ(MainInterpreter.confirmKeyCode, 144);
  EXPECT_EQ(MainInterpreter.cancelKeyCode, 145);
  EXPECT_EQ(MainInterpreter.subKeyCode, 130);
  // The keyboard and the pad are configured apart.
  SetKeyConfig(303, KeyConfigConfirm, false);
  EXPECT_EQ(MainInterpreter.confirmPadMask, 0x40);
  EXPECT_EQ(MainInterpreter.subPadMask, 0x10);
  EXPECT_EQ(GetKeyConfig(KeyConfigConfirm, false), 303);
  EXPECT_EQ(GetKeyConfig(KeyConfigSub, false), 301);
  EXPECT_EQ(MainInterpreter.confirmKeyCode, 144);
  // The swapped keys act as configured.
  Hold(KEY_A);  // 130: now the sub key
  pad = PAD_BUTTON_1 << 2;  // button 3: now confirm
  Poll();
  EXPECT_EQ(Input.sub, 1);
  EXPECT_EQ(Input.confirm, 1);
  EXPECT_EQ(Input.cancel, 0);
}

TEST_F(InputTest, PadButtonCodesAndNames) {
  for (int n = 1; n <= 15; ++n) {
    ResetGame();
    ReleaseAll();
    SetKeyConfig(300 + n, KeyConfigCancel, false);
    EXPECT_EQ(MainInterpreter.cancelPadMask, 0x10 << (n - 1)) << n;
    EXPECT_EQ(GetKeyConfig(KeyConfigCancel, false), 300 + n) << n;
    // ボタン + n
    EXPECT_EQ(GetKeyConfigName(KeyConfigCancel, false), "\x83{\x83^\x83\x93" + std::to_string(n)) << n;
    pad = static_cast<uint32_t>(0x10) << (n - 1);
    Poll();
    EXPECT_EQ(Input.cancel, 1) << n;
    EXPECT_EQ(ScanPadButton(0), 300 + n) << n;
  }
  EXPECT_EQ(PadButtonOfMask(0x40000), 15);
  EXPECT_EQ(PadButtonOfMask(0x80000), 0);
  EXPECT_EQ(PadButtonOfMask(0x30), 0);
  EXPECT_EQ(PadButtonOfMask(0), 0);
  EXPECT_EQ(PadButtonOfMask(-1), 0);
}

TEST_F(InputTest, ConfigurationValuesThatMatchNoKey) {
  // Keyboard values outside 100-255 are stored as given, match no key and never index outside the key
  // state.
  for (int32_t value : {0, 99, 256, 356, -1, -100, INT32_MIN, INT32_MAX, 1000}) {
    ResetGame();
    ReleaseAll();
    SetKeyConfig(value, KeyConfigConfirm, true);
    EXPECT_EQ(GetKeyConfig(KeyConfigConfirm, true), value);
    EXPECT_EQ(GetKeyConfigName(KeyConfigConfirm, true), "");
    keys.fill(1);
    Release(KEY_RETURN);
    Release(KEY_SPACE);
    Release(KEY_Z);
    Poll();
    EXPECT_EQ(Input.confirm, 0) << value;
  }
  // Pad values other than 301-315 are stored as given; unless they happen to be one button's mask they
  // match no button.
  for (int32_t value : {0, 3, 99, 300, 316, 1000, 0x80000, -1, INT32_MIN, INT32_MAX}) {
    ResetGame();
    ReleaseAll();
    SetKeyConfig(value, KeyConfigConfirm, false);
    EXPECT_EQ(MainInterpreter.confirmPadMask, value);
    EXPECT_EQ(GetKeyConfig(KeyConfigConfirm, false), 0);
    EXPECT_EQ(GetKeyConfigName(KeyConfigConfirm, false), "");
    pad = 0xFFFFFFFFu & ~static_cast<uint32_t>(PAD_BUTTON_1);
    Poll();
    EXPECT_EQ(Input.confirm, 0) << value;
  }
  // A pad value that is a mask of several bits (or of the direction bits) matches no button either.
  ResetGame();
  ReleaseAll();
  SetKeyConfig(PAD_DOWN | PAD_RIGHT, KeyConfigConfirm, false);
  pad = PAD_DOWN | PAD_RIGHT;
  Poll();
  EXPECT_EQ(Input.confirm, 0);
  // An entry other than 0-2 changes nothing.
  SetKeyConfig(150, 3, true);
  SetKeyConfig(150, -1, true);
  EXPECT_EQ(MainInterpreter.cancelKeyCode, 145);
  EXPECT_EQ(GetKeyConfig(5, true), 0);
}

TEST_F(InputTest, KeyNames) {
  struct Case {
    int code;
    const char* name;
  };
  const Case cases[] = {
      {1, "ESC"}, {2, "1"}, {10, "9"}, {11, "0"}, {12, "-"}, {13, ""}, {14, "BS"}, {28, "Enter"},
      {29, "\x8D\xB6" "Ctrl"},             // 左Ctrl
      {39, "\x81G"},                        // ；
      {40, ""}, {41, ""},
      {42, "\x8D\xB6Shift"},               // 左Shift
      {43, "\\"}, {44, "Z"},
      {51, "\x81" "C"},                     // ，
      {54, "\x89" "EShift"},               // 右Shift
      {55, ""},
      {56, "\x8D\xB6" "Alt"},              // 左Alt
      {57, "SPACE"}, {58, "Caps"}, {59, "F1"}, {68, "F10"}, {69, ""}, {70, "Scroll"}, {87, "F11"},
      {88, "F12"}, {125, "\\"}, {144, "^"}, {145, "@"},
      {146, "\x81" "F"},                    // ：
      {157, "\x89" "ECtrl"},               // 右Ctrl
      {184, "\x89" "EAlt"},                // 右Alt
      {197, "Pause"}, {199, "HOME"},
      {200, "\x81\xAA"}, {203, "\x81\xA9"}, {205, "\x81\xA8"}, {208, "\x81\xAB"},  // ↑ ← → ↓
      {201, "PageUp"}, {207, "END"}, {209, "PageDown"}, {210, ""}, {211, "DEL"},
      {0, ""}, {-1, ""}, {256, ""}, {255, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(GetKeyName(c.code), c.name) << c.code;
  // System string names of the configured keyboard keys.
  EXPECT_EQ(GetKeyConfigName(KeyConfigConfirm, true), "Z");
  EXPECT_EQ(GetKeyConfigName(KeyConfigCancel, true), "X");
  EXPECT_EQ(GetKeyConfigName(KeyConfigSub, true), "C");
}

TEST_F(InputTest, KeyboardScan) {
  Poll();
  EXPECT_EQ(ScanKeyboardKey(0), 0);
  // The fixed confirm, cancel and sub keys are skipped.
  for (int key : {KEY_RETURN, KEY_ESCAPE, KEY_LSHIFT, KEY_RSHIFT, KEY_BACK, KEY_SPACE}) Hold(key);
  Poll();
  EXPECT_EQ(ScanKeyboardKey(0), 0);
  // Right Ctrl alone gives 157; with another key held the other key is reported.
  Hold(KEY_RCONTROL);
  Poll();
  EXPECT_EQ(ScanKeyboardKey(0), 157);
  Hold(KEY_A);
  Poll();
  EXPECT_EQ(ScanKeyboardKey(0), 130);
  // Codes above 124 other than right Ctrl are not scanned.
  ReleaseAll();
  Hold(KEY_UP);
  Hold(KEY_YEN);
  Poll();
  EXPECT_EQ(ScanKeyboardKey(0), 0);
  // The lowest held code comes first.
  Hold(KEY_Q);
  Hold(KEY_P);
  Poll();
  EXPECT_EQ(ScanKeyboardKey(0), 116);
}

TEST_F(InputTest, KeyboardScanRemembersAHeldKey) {
  // The key-input command starts its wait with the remember flag: a key held then is not reported until
  // it has been released.
  Hold(KEY_A);
  Poll();
  EXPECT_EQ(ScanKeyboardKey(1), 130);
  EXPECT_EQ(ScanKeyboardKey(0), 0);
  Poll();
  EXPECT_EQ(ScanKeyboardKey(0), 0);
  // A key of a lower code pressed meanwhile is found first and reported (the memory is then cleared).
  Hold(KEY_Q);
  Poll();
  EXPECT_EQ(ScanKeyboardKey(0), 116);
  // Released: the memory is cleared, the key counts again.
  ReleaseAll();
  Hold(KEY_A);
  Poll();
  EXPECT_EQ(ScanKeyboardKey(1), 130);
  Release(KEY_A);
  Poll();
  EXPECT_EQ(ScanKeyboardKey(0), 0);
  Hold(KEY_A);
  Poll();
  EXPECT_EQ(ScanKeyboardKey(0), 130);
  // Right Ctrl leaves the memory as it was.
  ReleaseAll();
  Hold(KEY_B);
  Poll();
  EXPECT_EQ(ScanKeyboardKey(1), 148);
  Release(KEY_B);
  Hold(KEY_RCONTROL);
  Poll();
  EXPECT_EQ(ScanKeyboardKey(0), 157);
  Hold(KEY_B);
  Poll();
  EXPECT_EQ(ScanKeyboardKey(0), 0);  // still remembered
}

TEST_F(InputTest, PadScanRemembersAHeldButton) {
  uint32_t bits = PAD_BUTTON_1 << 4;  // button 5
  platform_testing::InjectPadState(bits);
  EXPECT_EQ(ScanPadButton(1), 305);
  EXPECT_EQ(ScanPadButton(0), 0);
  // A lower button is found first.
  bits |= PAD_BUTTON_1 << 1;
  platform_testing::InjectPadState(bits);
  EXPECT_EQ(ScanPadButton(0), 302);
  // The remember flag does not clear the memory first.
  bits = PAD_BUTTON_1 << 1;
  platform_testing::InjectPadState(bits);
  EXPECT_EQ(ScanPadButton(1), 302);
  EXPECT_EQ(ScanPadButton(1), 0);
  // None held: cleared.
  platform_testing::InjectPadState(0);
  EXPECT_EQ(ScanPadButton(0), 0);
  platform_testing::InjectPadState(bits);
  EXPECT_EQ(ScanPadButton(0), 302);
  // Direction bits and buttons past 15 are not scanned.
  platform_testing::InjectPadState(PAD_UP | (PAD_BUTTON_1 << 15));
  EXPECT_EQ(ScanPadButton(0), 0);
}

TEST_F(InputTest, MouseScalingIn16PixelGames) {
  struct Case {
    int tileSize, drawScale, x, y, expectX, expectY;
  };
  const Case cases[] = {
      {32, 1, 301, 201, 301, 201},  {32, 1, 700, -30, 640, -10}, {32, 1, -5, 999, 0, 480},
      {16, 2, 301, 201, 150, 100},  {16, 2, 700, -30, 320, -5},  {16, 2, 639, 479, 319, 239},
      {16, 1, 301, 201, 301, 201},  // the halving needs both the setting and the scale
  };
  for (const Case& c : cases) {
    ResetGame();
    GameSettings.tileSize() = static_cast<int8_t>(c.tileSize);
    DrawScale = c.drawScale;
    mouseX = c.x;
    mouseY = c.y;
    Poll();
    EXPECT_EQ(Input.mouseX, c.expectX) << c.tileSize << " " << c.x;
    EXPECT_EQ(Input.mouseY, c.expectY) << c.tileSize << " " << c.y;
  }
}

TEST_F(InputTest, MouseMovementButtonsAndWheel) {
  mouseX = 100;
  mouseY = 50;
  mouseButtons = 1 | 4;
  wheel = 2;
  Poll();
  EXPECT_EQ(Input.mouseDx, 100);
  EXPECT_EQ(Input.mouseDy, 50);
  EXPECT_EQ(Input.mouseLeftHeld, 1);
  EXPECT_EQ(Input.mouseLeftClicked, 1);
  EXPECT_EQ(Input.mouseMiddleClicked, 1);
  EXPECT_EQ(Input.mouseRightHeld, 0);
  EXPECT_EQ(Input.wheel, 2);
  mouseX = 90;
  mouseButtons = 1 | 2;
  Poll();
  EXPECT_EQ(Input.mouseDx, -10);
  EXPECT_EQ(Input.mouseDy, 0);
  EXPECT_EQ(Input.mouseLeftClicked, 0);
  EXPECT_EQ(Input.mouseRightClicked, 1);
  EXPECT_EQ(Input.mouseMiddleHeld, 0);
  EXPECT_EQ(Input.wheel, 0);
  // The reset forgets the previous position: the next movement counts from 0.
  Input.Reset();
  Poll();
  EXPECT_EQ(Input.mouseDx, 90);
}

TEST_F(InputTest, CtrlShiftPrintScreenAndFunctionKeys) {
  Hold(KEY_LCONTROL);
  Hold(KEY_RSHIFT);
  Hold(KEY_SYSRQ);
  Hold(KEY_F4);
  Hold(KEY_F12);
  Poll();
  EXPECT_EQ(Input.ctrlHeld, 1);
  EXPECT_EQ(Input.ctrlPressed, 1);
  EXPECT_EQ(Input.shiftHeld, 1);
  EXPECT_EQ(Input.printScreenPressed, 1);
  EXPECT_EQ(Input.f4Pressed, 1);
  EXPECT_EQ(Input.f12Held, 1);
  EXPECT_EQ(Input.f5Held, 0);
  Hold(KEY_F8);
  Hold(KEY_F9);
  Hold(KEY_F5);
  Poll();
  EXPECT_EQ(Input.ctrlPressed, 0);
  EXPECT_EQ(Input.f4Pressed, 0);
  EXPECT_EQ(Input.f4Held, 1);
  EXPECT_EQ(Input.f5Pressed, 1);
  EXPECT_EQ(Input.f8Pressed, 1);
  EXPECT_EQ(Input.f9Pressed, 1);
  // Right Ctrl counts as Ctrl too.
  ReleaseAll();
  Poll();
  Hold(KEY_RCONTROL);
  Poll();
  EXPECT_EQ(Input.ctrlPressed, 1);
}

TEST_F(InputTest, AKeyHeldAcrossATitleStartIsNotPressedAgain) {
  Hold(KEY_RETURN);
  Hold(KEY_F5);
  Poll();
  EXPECT_EQ(Input.confirmPressed, 1);
  Input.Reset();
  Poll();
  EXPECT_EQ(Input.confirm, 1);
  EXPECT_EQ(Input.confirmPressed, 0);
  EXPECT_EQ(Input.f5Pressed, 0);
  EXPECT_EQ(Input.confirmHoldCount, 1);  // the hold count starts again
}

TEST_F(InputTest, APollRecordsThePlayKeys) {
  CurrentReplay = ReplayLog();
  Hold(KEY_UP);
  Hold(KEY_RETURN);
  Poll();
  Poll();
  Release(KEY_UP);
  Poll();
  CurrentReplay.FlushRun();
  ASSERT_EQ(CurrentReplay.codes.size(), 3u);
  EXPECT_EQ(CurrentReplay.codes[1], 2);
  EXPECT_EQ(CurrentReplay.values[1], 1 | 16);
  EXPECT_EQ(CurrentReplay.codes[2], 1);
  EXPECT_EQ(CurrentReplay.values[2], 16);
}

// What ends a wait for any key, or a text entry: the wait returns, or the entry takes its Enter, with the
// input down.
struct WaitEnd {
  const char* name;
  std::function<void()> end;
};
const WaitEnd kWaitEnds[] = {
    {"a wait for any key", [] { HoldKeysAfterWait(); }},
    {"a text entry finished by Enter",
     [] {
       const int entry = CreateTextEntry(8, 1);
       ActivateTextEntry(entry);
       text_entry_testing::PressKey(KEY_RETURN);
       DeleteTextEntry(entry);
     }},
};

// Whatever ends a wait for any key or a text entry is held down when it ends: the game then sees it held,
// never pressed, until it is let go and pressed again. Each case holds one input at the end.
TEST_F(InputTest, WhatEndsAWaitCountsAsHeldUntilPressedAgain) {
  struct Case {
    const char* name;
    std::function<void(bool)> set;  // the input down or up
    std::function<bool()> held, pressed;
  };
  auto key = [this](int code) { return [this, code](bool down) { keys[static_cast<size_t>(code)] = down; }; };
  const Case cases[] = {
      {"confirm", key(KEY_RETURN), [] { return Input.confirm && Input.liveConfirmHeld; },
       [] { return Input.confirmPressed || Input.liveConfirmPressed; }},
      {"cancel", key(KEY_X), [] { return Input.cancel != 0; }, [] { return Input.cancelPressed != 0; }},
      {"sub", key(KEY_LSHIFT), [] { return Input.sub && Input.shiftHeld; },
       [] { return Input.subPressed || Input.shiftPressed; }},
      {"pad fourth", [this](bool down) { pad = down ? fixed_keys::kFourthPadBit : 0; },
       [] { return Input.fourth != 0; }, [] { return Input.fourthPressed != 0; }},
      {"up", key(KEY_UP), [] { return Input.up && Input.dir4 == 8 && Input.dir8 == 8; },
       [] { return Input.upPressed || Input.dirPressed || Input.dir4Repeat || Input.dir8Changed || Input.dir8Repeat; }},
      {"mouse", [this](bool down) { mouseButtons = down ? 1 : 0; }, [] { return Input.mouseLeftHeld != 0; },
       [] { return Input.mouseLeftClicked != 0; }},
      {"F9", key(KEY_F9), [] { return Input.f9Held != 0; }, [] { return Input.f9Pressed != 0; }},
      {"Ctrl", key(KEY_LCONTROL), [] { return Input.ctrlHeld != 0; }, [] { return Input.ctrlPressed != 0; }},
      {"PrintScreen", key(KEY_SYSRQ), [] { return Input.printScreenHeld != 0; },
       [] { return Input.printScreenPressed != 0; }},
  };
  for (const WaitEnd& wait : kWaitEnds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(wait.name) + ", " + c.name);
      ResetGame();
      ReleaseAll();
      mouseButtons = 0;
      Poll();
      // The wait ends with the input down, and the game polls it for a few frames.
      c.set(true);
      platform_testing::InjectKeyStates(keys.data());
      platform_testing::InjectPadState(pad);
      platform_testing::InjectMouse(mouseX, mouseY, mouseButtons, 0);
      wait.end();
      for (int frame = 0; frame < 3; ++frame) {
        Poll();
        EXPECT_TRUE(c.held()) << "frame " << frame;
        EXPECT_FALSE(c.pressed()) << "frame " << frame;
      }
      // Let go and pressed again: a press.
      c.set(false);
      Poll();
      EXPECT_FALSE(c.held());
      c.set(true);
      Poll();
      EXPECT_TRUE(c.pressed());
    }
  }
}

// While a replay plays, the live key that ended a wait or a text entry is not the replay's stop or fast
// forward while it stays down; once let go and pressed again it is. Another key of the same kind pressed
// meanwhile counts at once.
TEST_F(InputTest, AWaitsKeyIsNoLiveKeyOfAReplayUntilPressedAgain) {
  struct Case {
    const char* name;
    int key, otherKey;  // two keys of one live key
    uint8_t InputState::*held;
  };
  const Case cases[] = {
      {"cancel", KEY_X, KEY_ESCAPE, &InputState::liveCancelHeld},
      {"confirm", KEY_Z, KEY_SPACE, &InputState::liveConfirmHeld},
      {"sub", KEY_LSHIFT, KEY_C, &InputState::liveSubHeld},
  };
  for (const WaitEnd& wait : kWaitEnds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(wait.name) + ", " + c.name);
      ResetGame();
      ReleaseAll();
      ReplayPlaying = 1;
      CurrentReplay.codes = {ReplayLog::kInitialSeedCode, ReplayLog::kMaxRun};
      CurrentReplay.values = {0, 0};
      Poll();
      Hold(c.key);
      platform_testing::InjectKeyStates(keys.data());
      wait.end();
      for (int frame = 0; frame < 3; ++frame) {
        Poll();
        EXPECT_EQ(Input.*c.held, 0) << "frame " << frame;
      }
      Hold(c.otherKey);
      Poll();
      EXPECT_EQ(Input.*c.held, 1) << "the other key";
      Release(c.otherKey);
      Poll();
      EXPECT_EQ(Input.*c.held, 0);
      Release(c.key);
      Poll();
      Hold(c.key);
      Poll();
      EXPECT_EQ(Input.*c.held, 1) << "pressed again";
      EXPECT_EQ(ReplayEndRequest, 0);
    }
  }
}

// The hold counts go on from the wait's end, so that the repeat pulses of a key held on come as for any
// held key; and the key scans of the key-input command do not report the key either.
TEST_F(InputTest, AWaitsKeyRepeatsAsHeldAndIsNotScanned) {
  MainInterpreter.keyRepeatDelay = 3;
  MainInterpreter.keyRepeatInterval = 1;
  Poll();
  Hold(KEY_RETURN);
  Hold(KEY_Z);
  platform_testing::InjectPadState(PAD_BUTTON_1 << 4);
  platform_testing::InjectKeyStates(keys.data());
  HoldKeysAfterWait();
  pad = PAD_BUTTON_1 << 4;
  Poll();
  EXPECT_EQ(Input.confirmHoldCount, 2);
  EXPECT_EQ(ScanKeyboardKey(0), 0);
  EXPECT_EQ(ScanPadButton(0), 0);
  Poll();
  EXPECT_EQ(Input.confirmRepeat, 1);  // hold count 3
  Release(KEY_Z);
  Hold(KEY_A);
  Poll();
  EXPECT_EQ(ScanKeyboardKey(0), 130);
}

// A recording in which a wait ended with confirm down plays back as the game saw it: the frames after
// the wait hold confirm without pressing it, whatever key ends the wait while the replay plays. A log made
// before the player took such keys as held has no entry for them and plays back as it always did.
TEST_F(InputTest, AReplayPlaysAWaitsKeyAsTheRecordingSawIt) {
  CurrentReplay = ReplayLog();
  auto frames = [this](bool replay) {
    std::vector<int> pressed;  // confirm pressed, frame by frame
    auto poll = [&] {
      Poll();
      pressed.push_back(Input.confirmPressed);
    };
    ReleaseAll();
    poll();
    poll();
    // The wait ends with confirm down (while a replay plays, with the live cancel key).
    Hold(replay ? KEY_X : KEY_RETURN);
    platform_testing::InjectKeyStates(keys.data());
    HoldKeysAfterWait();
    if (replay) ReleaseAll();
    for (int i = 0; i < 3; ++i) poll();
    ReleaseAll();
    poll();
    if (!replay) Hold(KEY_RETURN);
    poll();
    ReleaseAll();
    poll();
    return pressed;
  };
  const std::vector<int> recorded = frames(false);
  EXPECT_EQ(recorded, (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 0}));
  CurrentReplay.FlushRun();
  const std::vector<uint8_t> codes = CurrentReplay.codes;
  const std::vector<int32_t> values = CurrentReplay.values;
  EXPECT_EQ(std::count(codes.begin(), codes.end(), ReplayLog::kHeldKeysCode), 1);

  auto play = [&](std::vector<uint8_t> c, std::vector<int32_t> v) {
    input_testing::ForgetEdgeMemory();
    Input = InputState();
    CurrentReplay.codes = std::move(c);
    CurrentReplay.values = std::move(v);
    CurrentReplay.readPosition = 0;
    ReplayPlaying = 1;
    std::vector<int> played = frames(true);
    ReplayPlaying = 0;
    return played;
  };
  EXPECT_EQ(play(codes, values), recorded);
  // Without the entry, as logs made before: the confirm key is pressed in the frame after the wait.
  std::vector<uint8_t> oldCodes;
  std::vector<int32_t> oldValues;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (codes[i] == ReplayLog::kHeldKeysCode) continue;
    oldCodes.push_back(codes[i]);
    oldValues.push_back(values[i]);
  }
  EXPECT_EQ(play(oldCodes, oldValues), (std::vector<int>{0, 0, 1, 0, 0, 0, 1, 0}));
}

// Without a running kit the window counts as inactive.
class InactiveInputTest : public InputTest {
 protected:
  void SetUp() override {
    platform_testing::ClearInjectedInput();
    ResetGame();
    ConnectGameSubsystems(scene);
  }
  void TearDown() override {
    DisconnectGameSubsystems();
    platform_testing::ClearInjectedInput();
    ResetGame();
  }
};

TEST_F(InactiveInputTest, OnlyThePositionAndTheFunctionKeysAreRead) {
  ASSERT_FALSE(IsWindowActive());
  Hold(KEY_UP);
  Hold(KEY_RETURN);
  Hold(KEY_LCONTROL);
  Hold(KEY_F4);
  pad = PAD_BUTTON_1 | PAD_LEFT;
  mouseX = 200;
  mouseY = 100;
  mouseButtons = 1;
  wheel = 3;
  Poll();
  EXPECT_EQ(Input.dir4, 0);
  EXPECT_EQ(Input.up, 0);
  EXPECT_EQ(Input.left, 0);
  EXPECT_EQ(Input.confirm, 0);
  EXPECT_EQ(Input.liveConfirmHeld, 0);
  EXPECT_EQ(Input.ctrlHeld, 0);
  EXPECT_EQ(Input.mouseLeftHeld, 0);
  EXPECT_EQ(Input.wheel, 0);
  EXPECT_EQ(Input.mouseX, 200);
  EXPECT_EQ(Input.mouseY, 100);
  EXPECT_EQ(Input.f4Pressed, 1);
}

}  // namespace
