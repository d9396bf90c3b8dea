#include "shell/function_keys.h"

#include <cstdio>
#include <ctime>

#include "common/error_report.h"
#include "common/format.h"
#include "common/sjis.h"
#include "core/game_state.h"
#include "core/globals.h"
#include "core/input_state.h"
#include "interpreter/frame_skip.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/window.h"
#include "shell/report_band.h"
#include "shell/shell_messages.h"

namespace {

// Advanced only by F5; F5 and F8 set the frame-skip level to it.
int functionKeyLevel = 0;
// 0: the window at its normal size; 1: halved (16-pixel games) or doubled (32-pixel games).
int windowSizeToggle = 0;
std::function<std::tm()> localTimeSource;

// The band of the screenshot notices, taken or not.
uint32_t ScreenshotNoticeBand() { return MakeColor(0, 90, 0); }

std::tm LocalNow() {
  if (localTimeSource) return localTimeSource();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

void ToggleWindowSize() {
  windowSizeToggle = (windowSizeToggle + 1) % 2;
  if (windowSizeToggle == 0) {
    SetWindowScale(1.0);
    return;
  }
  if (TileSize == 16) {
    // A 16-pixel game is drawn at twice its size; software drawing cannot halve the window.
    if (SoftModeSetting != 0) {
      ReportError(kWindowSizeRefused, "", "");
      return;
    }
    SetWindowScale(0.5);
    return;
  }
  SetWindowScale(2.0);
}

// The failure goes to standard error, and to the player on the screen in every run: one line with the file
// name, in the place and on the band of the screenshot notice, dismissed by a key.
void ReportScreenshotFailure(const std::string& name) {
  const std::string line = "tarv-player: error: " + SjisToUtf8(kScreenshotFailed) + " | " + SjisToUtf8(name) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  ShowBandOnScreen(ScreenshotNoticeBand(), FormatScreenshotFailedNotice(name), "", "");
}

void TakeScreenshot() {
  PresentFrame();
  CopyBackBufferToWindow();
  const std::string wanted = ScreenshotName(LocalNow());
  const std::string name = FreeScreenshotName(wanted);
  if (name.empty() || SaveScreenshotPng(0, 0, 640, 480, name, 9) != 0) {
    ReportScreenshotFailure(name.empty() ? wanted : name);
    return;
  }
  ShowBandOnScreen(ScreenshotNoticeBand(), kScreenshotTaken, name, "");
}

}  // namespace

std::string ScreenshotName(const std::tm& local) {
  char buffer[96];
  const int length = std::snprintf(buffer, sizeof buffer, kScreenshotNameFormat, local.tm_year + 1900,
                                   local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return std::string(buffer, static_cast<size_t>(length > 0 ? length : 0));
}

std::string FormatScreenshotFailedNotice(const std::string& name) {
  return FormatText(kScreenshotFailedNoticeFormat, name.c_str());
}

std::string FreeScreenshotName(const std::string& name) {
  constexpr int kMaxNumber = 9999;
  const std::string stem = name.substr(0, name.size() - 4);  // without ".png"
  std::string candidate = name;
  for (int n = 2; GetGameEntryKind(candidate) != GameEntryKind::Missing; ++n) {
    if (n > kMaxNumber) return {};
    candidate = stem + "_" + std::to_string(n) + ".png";
  }
  return candidate;
}

int HandleFunctionKeys(int query) {
  if (query == 1) return functionKeyLevel;
  if (Input.f4Pressed) ToggleWindowSize();
  if (Input.f5Pressed) {
    functionKeyLevel = (functionKeyLevel + 1) % 6;
    SetFrameSkipLevel(functionKeyLevel);
  }
  if (Input.f8Pressed) {
    GameState.statusMode = (GameState.statusMode + 1) % 2;
    SetFrameSkipLevel(functionKeyLevel);
  }
  if (Input.f9Pressed && TestPlayFlag) ShowVariableViewer(1);
  if (Input.f12Pressed) GameState.RunState = 0;
  if (Input.printScreenPressed && ScreenShotSetting != 0) TakeScreenshot();
  return functionKeyLevel;
}

namespace function_keys_testing {

void Reset() {
  functionKeyLevel = 0;
  windowSizeToggle = 0;
  localTimeSource = nullptr;
  ResetStatusDisplay();
}

int WindowSizeToggle() { return windowSizeToggle; }

void SetLocalTime(std::function<std::tm()> now) { localTimeSource = std::move(now); }

}  // namespace function_keys_testing
