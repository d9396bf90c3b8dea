#pragma once
// The process-wide values and the global objects of the live state every subsystem reads.
//
// The plain values are constant-initialised: they hold their initial values before any constructor runs,
// so constructors of global objects may read them (records whose contents follow the tile size read
// TileSize).
//
// The player's global objects are built before main runs, in this order, and destroyed at exit in the
// reverse order. Each module defines its own objects; TARV_GLOBAL_ORDER fixes the order across modules
// (a lower step is built earlier; objects of one step in one file are built in their order of definition):
//   The game data's records, in data/data_globals.cpp, before every other global object (the main
//      interpreter's constructor reads the common events): GameSettings, SystemDb, UserDb, VariableDb,
//      CommonEvents. They stay with the data module, whose tests and writers link nothing else.
//   1  GameFolder, DataFolder, ProxySetting, ProxyPortSetting (core/globals.cpp)
//   2  CurrentReplay (save/replay_log.cpp)
//   3  Variables (interpreter/interpreter_globals.cpp)
//   4  the graphic-cache parts GraphicIndexByName, GraphicHandleLists, GraphicSplitCounts
//      (graphics/graphics_globals.cpp)
//   5  Input (core/globals.cpp)
//   6  MainInterpreter (interpreter/interpreter_globals.cpp)
//   7  GameState, CharaNameMap, HomeNameMap, SchoolNameMap, CircleNameMap, FlagNameMap, EventNameMap,
//      PositionNameMap (core/globals.cpp)
//   8  Sounds (sound/sound_manager.cpp)
//   9  TextResources, the picture-file-cache parts (PictureFileNames, PictureImageHandles,
//      PictureSplitCounts, PicturePieceHandles, PicturePieceWidths, PicturePieceHeights), Pictures, and
//      last the text renderer's colour table TextColors, so that it is destroyed first
//      (graphics/graphics_globals.cpp)
// Built after all of these, in no fixed order among themselves: CurrentMap and Hero (map/map_globals.cpp),
// the save slots SaveSlots (save/save_slots.cpp), the scenario module Scenario
// (scenario/scenario_module.cpp), the download job CurrentDownload (download/download_job.cpp), the data
// module's byte cursors (DataFileCursor, SaveCursor), and the link tables (FrameLink, MapLink,
// ModuleValueLink, InputLink), which are built empty and filled only by the shell's start-up wiring
// (shell/wiring.h). None of them reads another global object when it is built or destroyed, and nothing
// above reads them then.
//
// Global objects are built before the kit starts: their constructors call no platform operation (records
// that need the kit, such as GameState's screen buffers, are made again by the title/reset loop; the
// operating-system version is read by start-up).
#include <cstdint>
#include <string>

#include "common/name_index_map.h"
#include "core/game_state.h"

#define TARV_GLOBAL_ORDER(step) __attribute__((init_priority(1000 + 10 * (step))))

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

// Global objects.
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
