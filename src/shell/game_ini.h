#pragma once
// Game.ini in the game folder: the player's settings. Read once at start-up, rewritten whole before the kit
// starts, after it started and at shutdown.
#include <string>

// Fills the five outputs (defaults first: 0, 0, 1, 3, 0) and, directly, ProxySetting, ProxyPortSetting and
// ScreenShotSetting. Returns 1, or -1 with start = -1 when the file cannot be opened (the three globals then
// keep their values). The third parameter is not used.
int ReadGameIni(int& start, int& softMode, const void* unused, int& windowMode, int& seAndBgm, int& frameSkip);
// Rewrites the file from these three values and the current WindowModeSetting, SEandBGMSetting,
// ProxySetting, ProxyPortSetting and ScreenShotSetting. False when it cannot be written; the file on disk is
// then left as it was.
bool WriteGameIni(int start, int softMode, int frameSkip);

// The rewrites of one run. A rewrite that fails is said on standard error and, in a test play, in the log,
// never in a dialog (the last rewrite comes at quit). A file that stays unwritable is said once: at the
// first rewrite that fails, and again only after one went through.
class GameIniWriter {
 public:
  bool Write(int start, int softMode, int frameSkip);

 private:
  bool failing_ = false;
};

// The values of one Game.ini file.
struct GameIniValues {
  int start = 0;
  int softMode = 0;
  int windowMode = 1;
  int seAndBgm = 3;
  int frameSkip = 0;
  bool hasProxy = false;
  std::string proxy;
  bool hasProxyPort = false;
  std::string proxyPort;
  bool hasScreenShot = false;
  int screenShot = 1;
};
// Reads the text of a Game.ini file. Keys are found anywhere in the text once every space is removed.
GameIniValues ParseGameIniText(const std::string& fileBytes);
// The bytes of a Game.ini file, each line ending in CR LF but the last. CR and LF are dropped from the two
// proxy values, so that a value cannot start another line.
std::string FormatGameIniText(int start, int softMode, int windowMode, int seAndBgm, int frameSkip,
                              const std::string& proxy, const std::string& proxyPort, int screenShot);
