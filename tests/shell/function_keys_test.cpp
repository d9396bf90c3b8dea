// The function keys over scripted key presses, the screenshot with its notice and its failures, and the
// status line's titles and event-time bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/error_report.h"
#include "common/sjis.h"
#include "core/game_state.h"
#include "core/globals.h"
#include "core/input_state.h"
#include "interpreter/frame_skip.h"
#include "interpreter/system_state.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "platform/window_testing.h"
#include "shell/function_keys.h"
#include "shell/scene_object.h"
#include "shell/wiring.h"
#include "support/fresh_game_state.h"
#include "support/test_data.h"

namespace {

constexpr int kPrintScreen = KEY_SYSRQ;

// Writes each byte as two uppercase hex digits, with a space between bytes. Reading through
// unsigned char keeps bytes of 0x80 and above from sign-extending, so double-byte text compares
// byte by byte. An empty string gives an empty result.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// std::tm counts years from 1900 and months from zero, so FixedTime takes calendar values and
// shifts them. The remaining fields stay zero from the value-initialisation.
std::tm FixedTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

class FunctionKeysTest : public ::testing::Test {
 protected:
  // The game root points at the per-test temporary folder, so any screenshot lands there and
  // Screenshots() can list it.
  void SetUp() override {
    ASSERT_EQ(InitializeKit(), 0);
    SetDrawTarget(kBackScreen);
    SetGameRoot(folder_.path().string());
    ConnectGameSubsystems(scene_);
    ResetState();
  }
  // ResetState is called again for every table case. It forgets the input edge memory so a key
  // still down from the previous case does not count as held. It also restores the default
  // settings and a fresh game state.
  void ResetState() {
    function_keys_testing::Reset();
    function_keys_testing::SetLocalTime([] { return FixedTime(2026, 3, 4, 5, 6, 7); });
    input_testing::ForgetEdgeMemory();
    error_report_testing::SetRecording(true);
    ResetSettings();
    game.emplace();
  }
  // TearDown undoes the injected input, file fault, window scale and clock hooks, then points the
  // game root back at the working directory.
  void TearDown() override {
    DisconnectGameSubsystems();
    error_report_testing::SetRecording(false);
    platform_testing::ClearInjectedInput();
    platform_testing::InjectFileFault(platform_testing::FileFault::None);
    function_keys_testing::Reset();
    SetWindowScale(1.0);
    game.reset();
    ShutDownKit();
    ResetSettings();
    SetGameRoot(std::filesystem::current_path().string());
  }
  static void ResetSettings() {
    TileSize = 32;
    DrawScale = 1;
    SoftModeSetting = 0;
    TestPlayFlag = 0;
    FrameSkipSetting = 0;
    ScreenShotSetting = 1;
  }

  // One frame with these keys down: the input poll, then the function keys.
  void Frame(std::initializer_list<int> held) {
    // The key array is indexed by key code; a 1 marks the key as down for this poll.
    uint8_t keys[256] = {};
    for (int key : held) keys[key] = 1;
    platform_testing::InjectKeyStates(keys);
    Input.Poll();
    // An argument of 0 makes HandleFunctionKeys act on the keys; the tests call it with 1 only to
    // read a value back.
    HandleFunctionKeys(0);
  }
  // A press: a frame with the key down and one with it up.
  void Press(int key) {
    // The release frame lets the next Press of the same key register as a fresh press.
    Frame({key});
    Frame({});
  }

  std::vector<std::string> Screenshots() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::array<int, 2> WindowSize() {
    int w = 0, h = 0;
    platform_testing::GetWindowSize(&w, &h);
    return {w, h};
  }

  testsupport::TempDir folder_;
  SceneObject scene_;
  std::optional<testsupport::FreshGameState> game;
};

TEST_F(FunctionKeysTest, EachKeysEffect) {
  struct Case {
    const char* name;
    int tileSize;
    int softMode;
    int testPlay;
    int iniLevel;       // the frame-skip level from Game.ini, set at the title start
    double startScale;  // the window scale before the keys
    std::vector<int> presses;
    std::array<int, 2> window;
    int toggle;
    int level;
    float drawRate;
    int statusMode;
    int runState;
    size_t reports;
  };
  // Fields after startScale are the expected results. They are: window size, size toggle,
  // frame-skip level (checked in both places), draw rate, status mode, run state and number of
  // error reports.
  const Case cases[] = {
      {"F4 doubles a 32-pixel game", 32, 0, 0, 0, 1.0, {KEY_F4}, {1280, 960}, 1, 0, 1.0f, 0, 1, 0},
      {"F4 twice: back to the normal size", 32, 0, 0, 0, 1.0, {KEY_F4, KEY_F4}, {640, 480}, 0, 0, 1.0f, 0, 1, 0},
      {"F4 halves a 16-pixel game", 16, 0, 0, 0, 1.0, {KEY_F4}, {320, 240}, 1, 0, 1.0f, 0, 1, 0},
      {"F4 in a 32-pixel software game still doubles", 32, 1, 0, 0, 1.0, {KEY_F4}, {1280, 960}, 1, 0, 1.0f, 0, 1, 0},
      {"F4 refused in a 16-pixel software game", 16, 1, 0, 0, 2.0, {KEY_F4}, {1280, 960}, 1, 0, 1.0f, 0, 1, 1},
      {"the second F4 sets the scale 1.0 again", 16, 1, 0, 0, 2.0, {KEY_F4, KEY_F4}, {640, 480}, 0, 0, 1.0f, 0, 1, 1},
      {"F5 counts from its own level, not Game.ini's", 32, 0, 0, 3, 1.0, {KEY_F5}, {640, 480}, 0, 1, 0.834f, 0, 1, 0},
      {"F8 sets the level back to F5's", 32, 0, 0, 3, 1.0, {KEY_F8}, {640, 480}, 0, 0, 1.0f, 1, 1, 0},
      {"F5 then F8", 32, 0, 0, 3, 1.0, {KEY_F5, KEY_F5, KEY_F8}, {640, 480}, 0, 2, 0.67f, 1, 1, 0},
      {"F5 wraps after level 5", 32, 0, 0, 0, 1.0, std::vector<int>(6, KEY_F5), {640, 480}, 0, 0, 1.0f, 0, 1, 0},
      {"F5 five times", 32, 0, 0, 0, 1.0, std::vector<int>(5, KEY_F5), {640, 480}, 0, 5, 0.25f, 0, 1, 0},
      {"F8 twice: status mode back to 0", 32, 0, 0, 0, 1.0, {KEY_F8, KEY_F8}, {640, 480}, 0, 0, 1.0f, 0, 1, 0},
      {"F12: back to the title", 32, 0, 0, 0, 1.0, {KEY_F12}, {640, 480}, 0, 0, 1.0f, 0, 0, 0},
      {"F1 does nothing", 32, 0, 1, 2, 1.0, {KEY_F1}, {640, 480}, 0, 2, 0.67f, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetState();
    TileSize = c.tileSize;
    // 16-pixel games are drawn at scale 2. This is why F4 halves their window, for example to 320
    // by 240, where a 32-pixel game doubles to 1280 by 960.
    DrawScale = c.tileSize == 16 ? 2 : 1;
    SoftModeSetting = c.softMode;
    TestPlayFlag = c.testPlay;
    SetFrameSkipLevel(c.iniLevel);
    SetWindowScale(c.startScale);
    // Run state 1 stands for a game in play; only the F12 case expects it back at 0.
    GameState.RunState = 1;
    for (int key : c.presses) Press(key);
    EXPECT_EQ(WindowSize(), c.window);
    EXPECT_EQ(function_keys_testing::WindowSizeToggle(), c.toggle);
    EXPECT_EQ(MainInterpreter.frameSkipLevel, c.level);
    EXPECT_EQ(FrameSkipSetting, c.level);
    EXPECT_FLOAT_EQ(MainInterpreter.drawRate, c.drawRate);
    // The query returns F5's own count modulo 6, not the current level. In the F1 case, Game.ini's
    // level 2 stays, yet the query gives 0 because no F5 was pressed.
    EXPECT_EQ(HandleFunctionKeys(1), std::count(c.presses.begin(), c.presses.end(), KEY_F5) % 6);
    EXPECT_EQ(GameState.statusMode, c.statusMode);
    EXPECT_EQ(GameState.RunState, c.runState);
    const auto reports = error_report_testing::TakeReports();
    ASSERT_EQ(reports.size(), c.reports);
    if (!reports.empty()) {
      // F4 : ソフトウェアモードではウィンドウサイズ変更はできません
      EXPECT_EQ(SjisToUtf8(reports[0][0]), "F4 : ソフトウェアモードではウィンドウサイズ変更はできません");
      // Offset 5 skips the five single-byte characters "F4 : ", so the four bytes are the first
      // two double-byte characters.
      EXPECT_EQ(Hex(reports[0][0].substr(5, 4)), "83 5C 83 74");  // ソフ: the 5C trail byte kept
      EXPECT_EQ(reports[0][1], "");
      EXPECT_EQ(reports[0][2], "");
    }
    EXPECT_TRUE(Screenshots().empty());
  }
}

TEST_F(FunctionKeysTest, AHeldKeyActsOnceAndQueryOnlyReads) {
  // Four frames with F5 down then one up step the level only once. The two queries that follow
  // return the same value, showing that asking does not step it.
  for (int i = 0; i < 4; ++i) Frame({KEY_F5});
  Frame({});
  EXPECT_EQ(HandleFunctionKeys(1), 1);
  EXPECT_EQ(HandleFunctionKeys(1), 1);
  EXPECT_EQ(MainInterpreter.frameSkipLevel, 1);
}

TEST_F(FunctionKeysTest, F9OpensTheViewerOnlyInATestPlay) {
  for (int testPlay : {0, 1}) {
    SCOPED_TRACE(testPlay);
    TestPlayFlag = testPlay;
    SetBlendMode(0, 255);
    DrawRectangle(0, 0, 640, 480, MakeColor(255, 255, 255), true);
    Press(KEY_F9);
    // The viewer darkens the whole screen; its text lies in the left columns only.
    const int corner = static_cast<int>(platform_testing::ReadBackBufferPixel(639, 479) & 0xFF);
    // Only the low byte is read. With a test play the viewer's darkening leaves 65 of the white
    // 255. Without one the corner stays white.
    EXPECT_NEAR(corner, testPlay ? 255 - 190 : 255, 1);
  }
}

TEST_F(FunctionKeysTest, PrintScreenWritesTheFrameAndShowsTheGreenNotice) {
  // A frame with a pattern to find again in the file.
  SetBlendMode(0, 255);
  // Eight vertical stripes 80 pixels wide, each a different colour, so a shifted or rescaled image
  // would not match.
  for (int i = 0; i < 8; ++i) DrawRectangle(i * 80, 0, i * 80 + 80, 480, MakeColor(i * 30, 255 - i * 30, i * 10), true);
  const std::vector<uint32_t> frame = platform_testing::ReadBackBuffer();
  Press(kPrintScreen);
  // The name is built from the fixed local time set in ResetState, zero-padded: year, month and
  // day, hour, minute, second.
  ASSERT_EQ(Screenshots(), std::vector<std::string>{"ScreenShot_2026_0304_05_06_07.png"});
  // The notice: a green band across the middle, white text in it; nothing outside it changed.
  const uint32_t band = platform_testing::ReadBackBufferPixel(2, 200) & 0xFFFFFF;
  const uint32_t under = frame[200 * 640 + 2] & 0xFFFFFF;
  // The band blends green 90 over the frame at 180 of 255. At x = 2 the first stripe's green is
  // 255, so 255 + (90 - 255) * 180 / 255 = 255 - 116 = 139.
  const int expectedGreen = ((under >> 8) & 0xFF) + (90 - static_cast<int>((under >> 8) & 0xFF)) * 180 / 255;
  EXPECT_NEAR(static_cast<int>((band >> 8) & 0xFF), expectedGreen, 2);
  // Row 100 lies above the band and must be untouched.
  EXPECT_EQ(platform_testing::ReadBackBufferPixel(2, 100), frame[100 * 640 + 2]);
  EXPECT_TRUE(error_report_testing::TakeReports().empty());

  // The file holds the frame as it was before the notice.
  const auto bytes = testsupport::ReadFileBytes(folder_.path() / "ScreenShot_2026_0304_05_06_07.png");
  const int image = CreateImageFromMemory(bytes.data(), bytes.size());
  int w = 0, h = 0;
  const std::vector<uint32_t> decoded = platform_testing::ReadImagePixels(image, &w, &h);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  // Only the low 24 colour bits are compared, so alpha in the saved file does not matter.
  for (size_t i = 0; i < decoded.size(); ++i) ASSERT_EQ(decoded[i] & 0xFFFFFF, frame[i] & 0xFFFFFF) << i;
}

TEST_F(FunctionKeysTest, ScreenshotsInTheSameSecondAreNumbered) {
  for (int i = 0; i < 3; ++i) Press(kPrintScreen);
  // Further shots in the same second get _2, _3 suffixes on the same base name.
  EXPECT_EQ(Screenshots(), (std::vector<std::string>{"ScreenShot_2026_0304_05_06_07.png",
                                                      "ScreenShot_2026_0304_05_06_07_2.png",
                                                      "ScreenShot_2026_0304_05_06_07_3.png"}));
  // A new time starts a new base name without a suffix.
  function_keys_testing::SetLocalTime([] { return FixedTime(2026, 12, 31, 23, 59, 8); });
  Press(kPrintScreen);
  EXPECT_EQ(Screenshots().back(), "ScreenShot_2026_1231_23_59_08.png");
}

TEST_F(FunctionKeysTest, ScreenshotFlagZeroTakesNone) {
  ScreenShotSetting = 0;
  SetBlendMode(0, 255);
  DrawRectangle(0, 0, 640, 480, MakeColor(10, 20, 30), true);
  Press(kPrintScreen);
  EXPECT_TRUE(Screenshots().empty());
  // With the setting at 0 no notice is drawn, so the pixel keeps the filled colour 10, 20, 30.
  EXPECT_EQ(platform_testing::ReadBackBufferPixel(2, 200) & 0xFFFFFF, 0x0A141Eu);
}

// A screenshot that cannot be written is said on standard error and, in every run, on the screen: one line
// with the file name on the notice's green band where the notice shows its message, dismissed by one key;
// no report.
TEST_F(FunctionKeysTest, AFailedScreenshotIsSaidOnScreenOnce) {
  const std::string name = "ScreenShot_2026_0304_05_06_07.png";
  // スクリーンショット「ScreenShot_2026_0304_05_06_07.png」を保存できませんでした
  EXPECT_EQ(Hex(FormatScreenshotFailedNotice(name)),
            Hex("\x83X\x83N\x83\x8A\x81[\x83\x93\x83V\x83\x87\x83" "b\x83g\x81u" + name +
                "\x81v\x82\xF0\x95\xDB\x91\xB6\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD"));
  int waits = 0;
  // The hook counts each wait for a key; each failed press must wait exactly once, in both
  // test-play settings.
  platform_testing::SetAnyKeyWaitHook([&] { ++waits; });
  for (int testPlay : {0, 1}) {
    SCOPED_TRACE(testPlay);
    TestPlayFlag = testPlay;
    waits = 0;
    SetBlendMode(0, 255);
    DrawRectangle(0, 0, 640, 480, MakeColor(10, 20, 30), true);
    platform_testing::InjectFileFault(platform_testing::FileFault::Write);
    testing::internal::CaptureStderr();
    Press(kPrintScreen);
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Screenshots().empty());
    // The standard-error line carries its own short message with the file name after a bar, not
    // the on-screen text.
    EXPECT_NE(stderrText.find("スクリーンショットを保存できませんでした | " + name), std::string::npos) << stderrText;
    EXPECT_TRUE(error_report_testing::TakeReports().empty());
    EXPECT_EQ(waits, 1);
    // The band, green over the frame; white text on the message's line only, and that line fits on the
    // screen.
    const uint32_t band = platform_testing::ReadBackBufferPixel(2, 200) & 0xFFFFFF;
    // Red blends towards 0: 10 - 10 * 180 / 255 = 3. Green blends towards 90: 20 + 70 * 180 / 255
    // = 69.
    EXPECT_NEAR(static_cast<int>(band >> 16), 10 - 10 * 180 / 255, 2);
    EXPECT_NEAR(static_cast<int>(band >> 8 & 0xFF), 20 + (90 - 20) * 180 / 255, 2);
    struct Span {
      int pixels = 0, left = 640, right = -1;
    };
    // Counts pure white pixels in a 20-row strip from top and records their leftmost and rightmost
    // columns.
    auto whiteIn = [](int top) {
      Span span;
      for (int y = top; y < top + 20; ++y)
        for (int x = 0; x < 640; ++x)
          if ((platform_testing::ReadBackBufferPixel(x, y) & 0xFFFFFF) == 0xFFFFFF) {
            ++span.pixels;
            span.left = std::min(span.left, x);
            span.right = std::max(span.right, x);
          }
      return span;
    };
    const Span message = whiteIn(224);
    EXPECT_GT(message.pixels, 100);
    // Text that stays off both edge columns shows the message line was not cut off at the screen
    // border.
    EXPECT_GT(message.left, 0);
    EXPECT_LT(message.right, 639);
    // The two lines below the message must hold no text, so the notice shows a single line.
    EXPECT_EQ(whiteIn(246).pixels, 0);
    EXPECT_EQ(whiteIn(268).pixels, 0);
  }
  platform_testing::SetAnyKeyWaitHook({});
}

TEST(StatusTexts, TitleFormats) {
  // 『Test』 　　TARV RPGエディター <F8:情報変更>
  EXPECT_EQ(Hex(FormatGameTitleStatus("Test")),
            Hex("\x81w" "Test" "\x81x \x81@\x81@TARV RPG\x83G\x83" "f\x83" "B\x83^\x81[ <F8:\x8F\xEE\x95\xF1\x95\xCF\x8DX>"));
  // The game name here contains a 5C trail byte; the expected text shows it is kept intact inside
  // the brackets.
  EXPECT_EQ(SjisToUtf8(FormatGameTitleStatus("\x83\x5C\x83\x74\x83\x67")), "『ソフト』 　　TARV RPGエディター <F8:情報変更>");
  EXPECT_EQ(SjisToUtf8(FormatPlayStatus(58, 60, 2)), "FPS[描画58/内部FPS60] ﾌﾚｰﾑｽｷｯﾌﾟ(※F5)Lv2/5  (F8:情報変更)");
  // The first 9 bytes are "FPS[" (4), two double-byte characters (4) and the draw count "1".
  EXPECT_EQ(Hex(FormatPlayStatus(1, 2, 3).substr(0, 9)), Hex("FPS[\x95`\x89\xE6" "1"));
  EXPECT_EQ(SjisToUtf8(FormatTestPlayStatus(30, 4, 60, 123, 320, 16, "3|||")),
            "FPS[描画30(Skip4/5)/内部FPS60]ｽﾌﾟﾗｲﾄ123枚/ﾏｳｽ X320 Y16 / [Ev処理時間]=3|||");
  // The half-width katakana stay single bytes.
  const std::string test = FormatTestPlayStatus(0, 0, 0, 0, 0, 0, "");
  EXPECT_NE(test.find("\xBD\xCC\xDF\xD7\xB2\xC4"), std::string::npos);
}

TEST(StatusTexts, EventTimeBar) {
  const std::string bar10(10, '|');
  const std::string block = "\x81\xA1";  // ■
  const std::string star = "\x81\x9A";   // ★
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  struct Case {
    int32_t time;
    std::string expected;
  };
  // Per the cases: zero or below gives the number alone. Then one '|' per unit up to 10. Then
  // blocks up to 5, reached by 25. Then stars from 31, up to 7 by 61. Nothing is added beyond
  // that.
  const Case cases[] = {
      {0, "0"},
      {-5, "-5"},
      {1, "1|"},
      {9, "9|||||||||"},
      {12, "12" + bar10},
      {13, "13" + bar10 + block},
      {25, "25" + bar10 + repeat(block, 5)},
      {30, "30" + bar10 + repeat(block, 5)},
      {31, "31" + bar10 + repeat(block, 5) + star},
      {56, "56" + bar10 + repeat(block, 5) + repeat(star, 6)},
      {61, "61" + bar10 + repeat(block, 5) + repeat(star, 7)},
      {5000, "5000" + bar10 + repeat(block, 5) + repeat(star, 7)},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(FormatEventTimeBar(c.time)), Hex(c.expected)) << c.time;
}

TEST(StatusTexts, ReplayClock) {
  // The argument counts frames at 60 per second. 59 frames still shows 00:00:00, and 216000 frames
  // make one hour.
  EXPECT_EQ(FormatReplayClock(0), "00:00:00");
  EXPECT_EQ(FormatReplayClock(59), "00:00:00");
  EXPECT_EQ(FormatReplayClock(60), "00:00:01");
  EXPECT_EQ(FormatReplayClock(216000 + 2 * 3600 + 3 * 60 + 59), "01:02:03");
  // Hours are not limited to two digits.
  EXPECT_EQ(FormatReplayClock(100 * 216000), "100:00:00");
}

}  // namespace
