// Game.ini: the exact bytes written, and how each key is read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/globals.h"
#include "platform/files.h"
#include "shell/game_ini.h"
#include "support/test_data.h"

namespace {

// The comment of the SEandBGM line, "  # 0:SE･BGMなし 1:SEのみ 2:BGMのみ 3:SE+BGMあり", in code page 932.
const std::string kSoundComment =
    "  # 0:SE\xA5" "BGM\x82\xC8\x82\xB5 1:SE\x82\xCC\x82\xDD 2:BGM\x82\xCC\x82\xDD 3:SE+BGM\x82\xA0\x82\xE8";

// A file assembled line by line from the key list.
std::string IniBytes(int start, int soft, int window, int sound, int skip, const std::string& proxy,
                     const std::string& port, int shot) {
  // Lines are joined with CR LF and the last line has none; the SEandBGM value is followed
  // directly by kSoundComment, so IniBytes(0, 0, 1, 3, 0, "", "", 1) yields "...SEandBGM=3  #
  // ...\r\nFrameSkip=0..." ending in "ScreenShotFlag=1".
  return "Start=" + std::to_string(start) + "\r\n" +                 //
         "SoftModeFlag=" + std::to_string(soft) + "\r\n" +           //
         "WindowModeFlag=" + std::to_string(window) + "\r\n" +       //
         "SEandBGM=" + std::to_string(sound) + kSoundComment + "\r\n" +  //
         "FrameSkip=" + std::to_string(skip) + "\r\n" +              //
         "Proxy=" + proxy + "\r\n" +                                 //
         "ProxyPort=" + port + "\r\n" +                              //
         "ScreenShotFlag=" + std::to_string(shot);
}

// Points the game root at a fresh temporary folder and resets the global settings that
// WriteGameIni writes and ReadGameIni fills, so each test starts from the same file contents.
class GameIniTest : public ::testing::Test {
 protected:
  // These values are the ones DefaultFileBytes expects: window mode 1, sound 3, empty proxy and
  // port, screenshots 1.
  void SetUp() override {
    SetGameRoot(dir.path().string());
    WindowModeSetting = 1;
    SEandBGMSetting = 3;
    ProxySetting.clear();
    ProxyPortSetting.clear();
    ScreenShotSetting = 1;
  }
  // The proxy and screenshot globals outlive the fixture, so they are reset here and later tests
  // do not inherit a value set by this one.
  void TearDown() override {
    ProxySetting.clear();
    ProxyPortSetting.clear();
    ScreenShotSetting = 1;
  }
  // The file is read as raw bytes, so CR LF pairs and the code page 932 bytes are compared
  // exactly.
  std::string ReadIni() {
    auto bytes = testsupport::ReadFileBytes(dir.path() / "Game.ini");
    return std::string(bytes.begin(), bytes.end());
  }

  testsupport::TempDir dir;
};

TEST_F(GameIniTest, DefaultFileBytes) {
  const std::string expected =
      "Start=0\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\nSEandBGM=3  # 0:SE\xA5"
      "BGM\x82\xC8\x82\xB5 1:SE\x82\xCC\x82\xDD 2:BGM\x82\xCC\x82\xDD 3:SE+BGM\x82\xA0\x82\xE8\r\n"
      "FrameSkip=0\r\nProxy=\r\nProxyPort=\r\nScreenShotFlag=1";
  // WriteGameIni takes start, soft mode and frame skip as arguments; window mode, sound, proxy,
  // port and screenshot come from the globals set in SetUp.
  ASSERT_TRUE(WriteGameIni(0, 0, 0));
  EXPECT_EQ(ReadIni(), expected);
  // Comparing the literal with IniBytes fixes the helper itself to the exact default bytes, so the
  // other tests can rely on it.
  EXPECT_EQ(expected, IniBytes(0, 0, 1, 3, 0, "", "", 1));
}

TEST_F(GameIniTest, WritesTheCurrentSettings) {
  WindowModeSetting = 0;
  SEandBGMSetting = 2;
  ProxySetting = "proxy.example";
  ProxyPortSetting = ":8080";
  ScreenShotSetting = 0;
  // The arguments 1, 1, 4 land in the Start, SoftModeFlag and FrameSkip lines, and the globals
  // fill the rest.
  ASSERT_TRUE(WriteGameIni(1, 1, 4));
  EXPECT_EQ(ReadIni(), IniBytes(1, 1, 0, 2, 4, "proxy.example", ":8080", 0));
}

TEST_F(GameIniTest, ProxyValuesCannotStartAnotherLine) {
  // CR and LF are dropped from both values: "host\r\nStart=1\n" is written as "hostStart=1", so no
  // extra Start line appears and the read-back Start stays 0.
  ProxySetting = "host\r\nStart=1\n";
  ProxyPortSetting = "80\r";
  ASSERT_TRUE(WriteGameIni(0, 0, 0));
  EXPECT_EQ(ReadIni(), IniBytes(0, 0, 1, 3, 0, "hostStart=1", "80", 1));
  int start, soft, window, sound, skip;
  // A return value of 1 means the file was found and read.
  ASSERT_EQ(ReadGameIni(start, soft, nullptr, window, sound, skip), 1);
  EXPECT_EQ(start, 0);
}

TEST_F(GameIniTest, LongProxyValuesAreWrittenWhole) {
  // 5000 and 3000 characters, so any fixed-size buffer on the write or read path would cut them.
  ProxySetting = std::string(5000, 'p');
  ProxyPortSetting = std::string(3000, '9');
  ASSERT_TRUE(WriteGameIni(0, 0, 0));
  EXPECT_EQ(ReadIni(), IniBytes(0, 0, 1, 3, 0, ProxySetting, ProxyPortSetting, 1));
  // The values are copied and the globals cleared first, so the checks below prove that
  // ReadGameIni set them.
  const std::string proxy = ProxySetting, port = ProxyPortSetting;
  ProxySetting.clear();
  ProxyPortSetting.clear();
  int start, soft, window, sound, skip;
  ASSERT_EQ(ReadGameIni(start, soft, nullptr, window, sound, skip), 1);
  EXPECT_EQ(ProxySetting, proxy);
  EXPECT_EQ(ProxyPortSetting, port);
}

TEST_F(GameIniTest, WrittenInTheGameFolderWithoutChangingTheCurrentDirectory) {
  // Only whether a Game.ini in the working folder changes is checked, since one may exist before
  // the test runs.
  const auto before = std::filesystem::current_path();
  const bool hadOne = std::filesystem::exists(before / "Game.ini");
  ASSERT_TRUE(WriteGameIni(0, 0, 0));
  EXPECT_EQ(std::filesystem::current_path(), before);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "Game.ini"));
  EXPECT_EQ(std::filesystem::exists(before / "Game.ini"), hadOne);
}

TEST_F(GameIniTest, MissingFile) {
  ProxySetting = "kept";
  ScreenShotSetting = 0;
  int start = 7, soft = 7, window = 7, sound = 7, skip = 7;
  // A missing file returns -1, sets Start to -1 and the other outputs to 0, 1, 3 and 0, and leaves
  // the proxy and screenshot globals as they were.
  EXPECT_EQ(ReadGameIni(start, soft, nullptr, window, sound, skip), -1);
  EXPECT_EQ(start, -1);
  EXPECT_EQ(soft, 0);
  EXPECT_EQ(window, 1);
  EXPECT_EQ(sound, 3);
  EXPECT_EQ(skip, 0);
  EXPECT_EQ(ProxySetting, "kept");
  EXPECT_EQ(ScreenShotSetting, 0);
}

TEST_F(GameIniTest, ReadsAFileOnDisk) {
  // Blanks inside the proxy value are removed on reading: "a b c" reads back as "abc".
  dir.Write("Game.ini", IniBytes(0, 1, 0, 2, 5, "a b c", "81", 0));
  int start, soft, window, sound, skip;
  ASSERT_EQ(ReadGameIni(start, soft, nullptr, window, sound, skip), 1);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(soft, 1);
  EXPECT_EQ(window, 0);
  EXPECT_EQ(sound, 2);
  EXPECT_EQ(skip, 5);
  EXPECT_EQ(ProxySetting, "abc");
  EXPECT_EQ(ProxyPortSetting, "81");
  EXPECT_EQ(ScreenShotSetting, 0);
}

TEST(GameIniParse, KeysAndValues) {
  struct Case {
    const char* name;
    std::string text;
    GameIniValues expected;
  };
  // Builds the expected values from a default GameIniValues with one change, so every field a case
  // does not touch must keep its default.
  auto with = [](auto change) {
    GameIniValues v;
    change(v);
    return v;
  };
  const Case cases[] = {
      {"blanks around the equals sign", "SEandBGM = 2\r\n", with([](auto& v) { v.seAndBgm = 2; })},
      {"one character of FrameSkip", "FrameSkip=12\r\n", with([](auto& v) { v.frameSkip = 1; })},
      {"all of Start", "Start=12\r\n", with([](auto& v) { v.start = 12; })},
      {"negative Start", "Start=-3\r\n", with([](auto& v) { v.start = -3; })},
      {"Start without digits", "Start=x\r\n", with([](auto& v) { v.start = 0; })},
      {"only Start", "Start=1", with([](auto& v) { v.start = 1; })},
      {"a non-digit flag", "SoftModeFlag=y\r\nWindowModeFlag=\r\n", with([](auto& v) { v.windowMode = 0; })},
      {"a flag at the very end", "ScreenShotFlag=", with([](auto& v) {
         // An empty value at the very end of the text still marks the key as present and reads as
         // 0.
         v.hasScreenShot = true;
         v.screenShot = 0;
       })},
      {"a proxy with blanks", "Proxy=a b c\r\n", with([](auto& v) {
         v.hasProxy = true;
         v.proxy = "abc";
       })},
      {"the last line loses its last character", "ProxyPort=8080", with([](auto& v) {
         v.hasProxyPort = true;
         v.proxyPort = "808";
       })},
      {"an empty proxy line", "Proxy=\r\nProxyPort=\n", with([](auto& v) {
         v.hasProxy = true;
         v.hasProxyPort = true;
       })},
      {"a key inside other letters", "MyProxy=host\r\n", with([](auto& v) {
         // The key is found anywhere in a line, so "MyProxy=" is read as Proxy.
         v.hasProxy = true;
         v.proxy = "host";
       })},
      {"the first occurrence counts", "FrameSkip=2\r\nFrameSkip=4\r\n", with([](auto& v) { v.frameSkip = 2; })},
      {"empty file", "", GameIniValues{}},
  };
  // Each field is compared on its own, with the case name attached to any failure.
  for (const Case& c : cases) {
    GameIniValues got = ParseGameIniText(c.text);
    EXPECT_EQ(got.start, c.expected.start) << c.name;
    EXPECT_EQ(got.softMode, c.expected.softMode) << c.name;
    EXPECT_EQ(got.windowMode, c.expected.windowMode) << c.name;
    EXPECT_EQ(got.seAndBgm, c.expected.seAndBgm) << c.name;
    EXPECT_EQ(got.frameSkip, c.expected.frameSkip) << c.name;
    EXPECT_EQ(got.hasProxy, c.expected.hasProxy) << c.name;
    EXPECT_EQ(got.proxy, c.expected.proxy) << c.name;
    EXPECT_EQ(got.hasProxyPort, c.expected.hasProxyPort) << c.name;
    EXPECT_EQ(got.proxyPort, c.expected.proxyPort) << c.name;
    EXPECT_EQ(got.hasScreenShot, c.expected.hasScreenShot) << c.name;
    EXPECT_EQ(got.screenShot, c.expected.screenShot) << c.name;
  }
}

TEST(GameIniParse, WrittenFileReadsBack) {
  // FormatGameIniText takes its arguments in the same order as IniBytes, so every value written
  // reads back unchanged.
  GameIniValues v = ParseGameIniText(FormatGameIniText(1, 1, 0, 2, 5, "h", "p", 0));
  EXPECT_EQ(v.start, 1);
  EXPECT_EQ(v.softMode, 1);
  EXPECT_EQ(v.windowMode, 0);
  EXPECT_EQ(v.seAndBgm, 2);
  EXPECT_EQ(v.frameSkip, 5);
  EXPECT_EQ(v.proxy, "h");
  EXPECT_EQ(v.proxyPort, "p");
  EXPECT_EQ(v.screenShot, 0);
}

}  // namespace
