#include "shell/startup.h"

#include <cstdio>
#include <string>
#include <vector>

#include "common/error_report.h"
#include "common/format.h"
#include "core/globals.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "graphics/graphic_cache.h"
#include "graphics/text_resources.h"
#include "interpreter/system_state.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/services.h"
#include "platform/sound.h"
#include "platform/text.h"
#include "platform/window.h"
#include "shell/error_reporter.h"
#include "shell/function_keys.h"
#include "shell/game_ini.h"
#include "shell/instance_lock.h"
#include "shell/scene_object.h"
#include "shell/shell_messages.h"
#include "shell/wiring.h"
#include "shell/title_loop.h"
#include "sound/midi_player.h"

namespace {

// The scene object of the running start-up, for the device-restore callback.
SceneObject* restoredScene = nullptr;
void RestoreAfterDeviceLoss() {
  if (restoredScene) restoredScene->RestoreGraphics();
}

constexpr char kTestPlayArgument[] = "Test_Of_Main";
constexpr char kArchiveExtension[] = "tarv";
// The folders the player writes most: the game folder and the saves' folder.
constexpr const char* kWrittenFolders[] = {"", "Save"};

void LogInTestPlay(const char* sjisLine) {
  if (TestPlayFlag) WriteLog(sjisLine);
}

}  // namespace

void GameFonts::AddAll() {
  for (const char* pattern : {"*.ttf", "*.ttc"}) AddMatching("", pattern);
  for (const char* pattern : {"*.ttf", "*.ttc"}) AddMatching(DataFolder, pattern);
}

void GameFonts::RemoveAll() {
  for (const std::string& host : added_) RemoveFontFile(host);
  added_.clear();
}

void GameFonts::AddMatching(const std::string& folder, const char* pattern) {
  for (const std::string& name : ListFolder(folder + pattern, false)) {
    if (auto added = AddGameFontFile(folder + name)) added_.push_back(*added);
  }
}

void AdjustWindowModeForDesktop(int desktopDepth) {
  if (desktopDepth == 24 && WindowModeSetting == 1) {
    WindowModeSetting = 0;
    ShowMessageBox(kDepth24Text, kDepth24Caption, MB_KIND_OK);
  }
}

std::string CommandLineText(int argc, const char* const* argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text.push_back(' ');
    text += argv[i];
  }
  return text;
}

int TicksPerFrameForRate(int framesPerSecond) {
  if (framesPerSecond <= 0 || framesPerSecond > 60 || 60 % framesPerSecond != 0) return 1;
  return 60 / framesPerSecond;
}

int WinMain(const std::string& commandLine, const std::string& gameFolder) {
  // The heap is set up before anything large is allocated.
  PrepareProcessMemory();
  // Errors are reported on screen from here on.
  SetErrorSink(ShowErrorOnScreen);

  // The command line.
  TestPlayFlag = commandLine == kTestPlayArgument ? 1 : 0;
  // The desktop's colour depth, and the operating-system version (the global record was built without
  // calling the platform).
  const int desktopDepth = GetDesktopColorDepth();
  GameState.osVersion = GetOsVersion();
  // Every path the player writes (settings, log) lies in the game folder, known from the start.
  SetGameRoot(gameFolder);
  // The log is kept in a test play only.
  EnableLog(TestPlayFlag != 0);
  LogInTestPlay(kLogStartInit);
  // The window icon and the drawing defaults.
  SetWindowIcon(101);
  EnableHardware3D(true);
  SetFilterMode(1);
  // The game folder and the data folder.
  GameFolder = gameFolder;
  DataFolder = "Data\\";
  // Fonts.
  GameFonts fonts;
  fonts.AddAll();
  LogInTestPlay(kLogFontsLoaded);
  // Game.dat.
  if (!GameSettings.LoadGameDat("Game.dat")) {
    fonts.RemoveAll();
    return 0;
  }
  // The game keeps running while the window is in the background; a game with MIDI opens its device.
  EnableBackgroundRunning(true);
  LogInTestPlay(kLogGameDatLoaded);
  if (GameSettings.cells[3] == 1) {
    if (MidiSetDevice(GameSettings.cells[6] != 0 ? -1000 : -1, 0) != 0) {
      ShowMessageBox(kMidiMissingText, kMidiMissingCaption, MB_KIND_OK_CANCEL);
      MidiUnload();
    }
  }
  EnableLog(TestPlayFlag != 0);
  // Tile size, drawing scale and frame rate.
  if (GameSettings.cells[0] == 32) {
    TileSize = 32;
    SetScreenMode(640, 480, 16, 60);
    DrawScale = 1;
  } else if (GameSettings.cells[0] == 16) {
    TileSize = 16;
    SetScreenMode(640, 480, 16, 60);
    DrawScale = 2;
  }
  TicksPerFrame = TicksPerFrameForRate(GameSettings.cells[4]);
  MidiEnabled = GameSettings.cells[3] == 1 ? 1 : 0;
  MainInterpreter.ResetTileSizeDefaults();
  LogInTestPlay(kLogSecondInit);
  // The window title. Only one player runs a game at a time: a second one ends here, before it
  // touches Game.ini.
  SetWindowTitle(kStartingTitle);
  ResetStatusLine();
  InstanceLock instanceLock;
  if (!instanceLock.Acquire(GameFolder)) {
    std::fputs("tarv-player: this game is already running\n", stderr);
    fonts.RemoveAll();
    return -1;
  }
  // What a player killed while writing left behind goes, now that no other player writes here: the
  // temporary files of settings, text files and screenshots in the game folder, and of saves.
  for (const char* folder : kWrittenFolders) SweepReplacementLeftovers(folder);
  // Game.ini.
  int start = 0;
  ReadGameIni(start, SoftModeSetting, &MidiEnabled, WindowModeSetting, SEandBGMSetting, FrameSkipSetting);
  GameIniWriter gameIni;
  // A 24-bit desktop cannot show a window.
  AdjustWindowModeForDesktop(desktopDepth);
  ChangeWindowMode(WindowModeSetting != 0);
  // First start.
  if (start == -1) {
    ShowMessageBox(kFirstStartText, FormatText(kFirstStartCaptionFormat, GameSettings.strings[0].c_str()), MB_KIND_OK);
  }
  // Crash guard: a start that did not finish last time, or the player's choice, selects software
  // drawing from now on.
  if (start == 1 || SoftModeSetting == 1) {
    gameIni.Write(1, 1, 0);
    SoftModeSetting = 1;
    EnableHardware3D(false);
    EnableHardwareAcceleration(false);
    SetUnusedOption(1);
    if (GameState.osVersion.platformId < 2) {
      ShowMessageBox(kNoDirectDrawText, "", MB_KIND_OK);
      EnableDirectDraw(false);
    }
  } else {
    gameIni.Write(1, SoftModeSetting, 0);
  }
  // The kit. A start that cannot open its window says why (on standard error and in a test play's log) and
  // ends; the instance lock goes with it, so the next start says the same.
  if (InitializeKit() == -1) {
    ShowMessageBox(kKitFailedText, kKitFailedCaption, MB_KIND_OK, KitStartFailure());
    return -1;
  }
  // The kit is up: the next start is not taken for a crash.
  gameIni.Write(0, SoftModeSetting, 0);
  // Archives and the transparent colour.
  EnableArchives(true);
  SetArchiveExtension(kArchiveExtension);
  SetArchiveKeyString(GameSettings.strings[2]);
  SetTransparentColor(254, 0, 255);
  // Databases, the scene object, the text icons, the restore callback.
  LoadAllDatabases();
  SceneObject scene;
  ConnectGameSubsystems(scene);
  scene.Init();
  TextResources.LoadIcons();
  restoredScene = &scene;
  SetDeviceRestoreCallback(RestoreAfterDeviceLoss);
  LogInTestPlay(kLogTitleStart);
  // The title/reset loop, until the window closes or the run state is -1.
  RunTitleResetLoop(scene);

  // Shutdown. Every sound is gone before the audio device closes.
  DeleteAllSounds(0);
  CloseSoundOutput();
  ReinitializeFonts();
  ShutDownKit();
  if (GameSettings.cells[3] == 1) MidiUnload();
  gameIni.Write(0, SoftModeSetting, MainInterpreter.frameSkipLevel);
  scene.Destroy();
  SetDeviceRestoreCallback(nullptr);
  restoredScene = nullptr;
  DisconnectGameSubsystems();
  fonts.RemoveAll();
  return 0;
}
