#pragma once
// The data folder of a small game for the tests that run the whole player.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/database.h"
#include "data/event_command.h"

namespace testsupport {

// Writes "Data" below `root`: the system database given (MinimalSystemDatabase, or one made from it, for a
// game that starts without a message), an empty user database, the changeable database and common events
// given (empty ones by default), a tile set and a map "MapData\Map000.mps" of plain ground.
void WriteMinimalDataFolder(const std::filesystem::path& root, const Database& system,
                            const Database& variables = Database(), const CommonEventList& events = CommonEventList());

// Writes a whole game below `root`: "Game.dat" (`title`, 60 frames a second), "Game.ini" (a window, no
// frame skip) and a minimal data folder whose system database also has the text colours a text entry is
// drawn in, and whose first common event runs `commands` on its own while variable `step` equals
// `startingStep`.
void WriteAutorunGame(const std::filesystem::path& root, const std::string& title, int32_t step, int32_t startingStep,
                      std::vector<EventCommand> commands);

}  // namespace testsupport
