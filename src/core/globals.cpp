// The plain values and the core's global objects (see globals.h for the order of all global objects).
#include "core/globals.h"

#include "core/current_music.h"
#include "core/input_state.h"

// constinit makes these compile-time initialisations, so they hold their values before any dynamic
// constructor runs, including those of the ordered global objects.
constinit int TestPlayFlag = 0;
constinit int TileSize = 32;
constinit int DrawScale = 1;
constinit int TicksPerFrame = 1;
constinit int DrawTransparent = 1;
constinit uint8_t MidiEnabled = 0;
constinit int SoftModeSetting = 0;
constinit int WindowModeSetting = 1;
constinit int SEandBGMSetting = 3;
constinit int FrameSkipSetting = 0;
constinit int ScreenShotSetting = 1;
constinit MusicNumbers CurrentMusic;

// Step 1 of the order: these strings are built before every later step's objects.
std::string GameFolder TARV_GLOBAL_ORDER(1);
std::string DataFolder TARV_GLOBAL_ORDER(1);
std::string ProxySetting TARV_GLOBAL_ORDER(1);
std::string ProxyPortSetting TARV_GLOBAL_ORDER(1);
InputState Input TARV_GLOBAL_ORDER(5);
// Built without the kit, so it has no screen buffers and a default OS version; the title/reset
// loop later replaces it with a fully built record.
GameStateRecord GameState TARV_GLOBAL_ORDER(7){GameStateRecord::BeforeKitStart{}};
// All at step 7, after GameState, in this file's order of definition.
NameIndexMap CharaNameMap TARV_GLOBAL_ORDER(7);
NameIndexMap HomeNameMap TARV_GLOBAL_ORDER(7);
NameIndexMap SchoolNameMap TARV_GLOBAL_ORDER(7);
NameIndexMap CircleNameMap TARV_GLOBAL_ORDER(7);
NameIndexMap FlagNameMap TARV_GLOBAL_ORDER(7);
NameIndexMap EventNameMap TARV_GLOBAL_ORDER(7);
NameIndexMap PositionNameMap TARV_GLOBAL_ORDER(7);
