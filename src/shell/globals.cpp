// Definitions in construction order (see globals.h).
#include "shell/globals.h"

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
InputState Input;
GameStateRecord GameState{GameStateRecord::BeforeKitStart{}};
NameIndexMap CharaNameMap;
NameIndexMap HomeNameMap;
NameIndexMap SchoolNameMap;
NameIndexMap CircleNameMap;
NameIndexMap FlagNameMap;
NameIndexMap EventNameMap;
NameIndexMap PositionNameMap;
