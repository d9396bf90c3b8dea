// The player's global objects, defined in their order of construction (see globals.h); the game data's
// records are defined in data/data_globals.cpp and built before these.
#include "shell/globals.h"

#include "graphics/graphic_cache.h"
#include "graphics/picture_cache.h"
#include "graphics/pictures.h"
#include "graphics/text_box.h"
#include "graphics/text_resources.h"
#include "interpreter/system_state.h"
#include "interpreter/variable_store.h"
#include "save/replay_log.h"
#include "sound/sound_manager.h"

// constinit fixes these values at compile time, so they hold before any dynamic initialisation in
// any file. The Game.ini settings start at the same defaults that parsing uses: window mode 1,
// sound 3, screenshots 1.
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

std::string GameFolder;
std::string DataFolder;
std::string ProxySetting;
std::string ProxyPortSetting;
// CurrentReplay and GameState are built through their BeforeKitStart constructors, since
// construction here runs before the kit starts.
ReplayLog CurrentReplay{ReplayLog::BeforeKitStart{}};
VariableStore Variables;
NameIndexMap GraphicIndexByName;
std::vector<std::vector<int>> GraphicHandleLists;
GraphicSplitLists GraphicSplitCounts;
InputState Input;
// MainInterpreter is built before GameState and Sounds, so it is destroyed after them.
SystemState MainInterpreter;
GameStateRecord GameState{GameStateRecord::BeforeKitStart{}};
NameIndexMap CharaNameMap;
NameIndexMap HomeNameMap;
NameIndexMap SchoolNameMap;
NameIndexMap CircleNameMap;
NameIndexMap FlagNameMap;
NameIndexMap EventNameMap;
NameIndexMap PositionNameMap;
SoundManager Sounds;
TextResourceSet TextResources;
std::vector<std::string> PictureFileNames;
std::vector<int> PictureImageHandles;
PictureSplitLists PictureSplitCounts;
std::vector<std::vector<int>> PicturePieceHandles;
std::vector<int32_t> PicturePieceWidths;
std::vector<int32_t> PicturePieceHeights;
// Pictures is built after the picture name, handle and size lists above it, and so it is destroyed
// before them.
PictureList Pictures;
// Last, so that it is destroyed first.
TextColorTable TextColors;
