#pragma once
// The process-wide values and the shell's global objects.
//
// Every global object of the player is defined in globals.cpp, in the order below, so that they are
// constructed in that order before main runs and destroyed in the reverse order at exit (objects defined in
// one translation unit are built in the order of their definitions). The plain values are
// constant-initialised: they hold their initial values before any constructor runs, so constructors of
// global objects may read them (records whose contents follow the tile size read TileSize).
//
// Global objects are built before the kit starts: their constructors must not call the platform layer
// (records that need the kit are made again by the title/reset loop).
//
// The construction order of the player's global objects:
//   GameFolder, DataFolder, ProxySetting, ProxyPortSetting
//   CurrentReplay
//   Variables
//   the graphic-cache parts
//   GameSettings
//   Input
//   SystemDb, UserDb, VariableDb
//   CommonEvents
//   CurrentMap, Hero
//   MainInterpreter
//   GameState
//   CharaNameMap, HomeNameMap, SchoolNameMap, CircleNameMap, FlagNameMap, EventNameMap, PositionNameMap
//   Scenario, Sounds, TextResources, the picture-file-cache parts, Pictures, CurrentDownload, SaveSlots
// (Objects whose subsystem defines them elsewhere are listed for their place in this order.)
#include <cstdint>
#include <string>

#include "common/name_index_map.h"
#include "shell/game_state.h"
#include "shell/input_state.h"

// Plain values.
extern int TestPlayFlag;      // 1 when the command line is exactly "Test_Of_Main"
extern int TileSize;          // 32 or 16, from the game settings
extern int DrawScale;         // 1 for 32-pixel games, 2 for 16-pixel games
extern int TicksPerFrame;     // 1/60-second ticks per game frame: 1 at 60 frames per second, 2 at 30
extern int DrawTransparent;   // the transparency flag of image drawing (always 1)
extern uint8_t MidiEnabled;   // MIDI through the MIDI library
// The settings read from Game.ini.
extern int SoftModeSetting;    // 1: software drawing
extern int WindowModeSetting;  // 1: window, 0: full screen
extern int SEandBGMSetting;    // 0 no sound, 1 SE only, 2 BGM and BGS only, 3 all
extern int FrameSkipSetting;   // frame-skip level 0-5
extern int ScreenShotSetting;  // 0: PrintScreen takes no screenshot

// Global objects of the shell.
extern std::string GameFolder;        // host path of the game folder (the current directory at start)
extern std::string DataFolder;        // the data folder as a game path, relative to the game folder: "Data\\"
extern std::string ProxySetting;      // "" system settings, "NO" direct, else the proxy host
extern std::string ProxyPortSetting;  // the proxy's port
extern GameStateRecord GameState;
extern NameIndexMap CharaNameMap;
extern NameIndexMap HomeNameMap;
extern NameIndexMap SchoolNameMap;
extern NameIndexMap CircleNameMap;
extern NameIndexMap FlagNameMap;
extern NameIndexMap EventNameMap;
extern NameIndexMap PositionNameMap;
